/*
 * Installs the widget presenter and checks that messageBox then shows a real modal QMessageBox
 * with the given text, title and icon, that its font has the glyphs the text needs, and that it
 * returns the button that was clicked.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>

#include "platform/MessageBox.h"
#include "platform/widgets/WidgetMessageBox.h"

using namespace platform;

TEST(WidgetMessageBox, ShowsTheTextModallyAndReturnsTheClickedButton) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    installWidgetMessageBoxes();

    QString seenText, seenTitle;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    bool glyphs = false;
    // A zero-delay timer fires only once the box's own modal loop runs, so the box is found as the
    // active modal widget, and the click on No ends that loop.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seenText = box->text();
        seenTitle = box->windowTitle();
        seenIcon = box->icon();
        const QFontMetrics fm(box->font());
        glyphs = fm.inFont(QChar(0x0424)) && fm.inFont(QChar(0x0439));  // "Ф", "й"
        box->button(QMessageBox::No)->click();
    });
    const auto result = messageBox("Файл уже существует. Перезаписать?", "Подтверждение", MessageKind::Question,
                                   MessageButtons::YesNo);
    EXPECT_EQ(result, MessageResult::No);
    EXPECT_EQ(seenText, QString("Файл уже существует. Перезаписать?"));
    EXPECT_EQ(seenTitle, QString("Подтверждение"));
    EXPECT_EQ(seenIcon, QMessageBox::Question);
    EXPECT_TRUE(glyphs) << "Cyrillic glyphs missing from the dialog font";
    // Clears the presenter before app is destroyed, so later boxes in this binary go to the
    // default sink and not to widgets.
    setMessageBoxPresenter({});
}
