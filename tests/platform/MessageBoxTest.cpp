/*
 * Checks the two ways messageBox can be answered. Recorders nest: the newest one answers with its
 * preset result and records the box, and when it leaves scope the one before takes over again.
 * With an empty presenter, a box returns its first button at once instead of waiting.
 */
#include <gtest/gtest.h>

#include "platform/MessageBox.h"

using namespace platform;

TEST(MessageBox, RecorderCapturesBoxesAndRestoresThePreviousSink) {
    MessageBoxRecorder outer(MessageResult::No);
    {
        MessageBoxRecorder inner(MessageResult::Yes);
        EXPECT_EQ(messageBox("Файл уже существует. Перезаписать?", "Подтверждение", MessageKind::Question,
                             MessageButtons::YesNo),
                  MessageResult::Yes);
        ASSERT_EQ(inner.boxes().size(), 1u);
        EXPECT_EQ(inner.boxes()[0].caption, "Подтверждение");
        EXPECT_EQ(inner.boxes()[0].kind, MessageKind::Question);
    }
    EXPECT_EQ(messageBox("Ошибка", "Ошибка", MessageKind::Error), MessageResult::No);
    // Outer holds only the box shown after inner was gone, so the box inner took never reached it.
    EXPECT_EQ(outer.texts(), std::vector<std::string>{"Ошибка"});
}

TEST(MessageBox, DefaultSinkAnswersWithTheFirstButtonWithoutBlocking) {
    setMessageBoxPresenter({});
    EXPECT_EQ(messageBox("text", "caption", MessageKind::Error, MessageButtons::YesNoCancel), MessageResult::Yes);
    EXPECT_EQ(messageBox("text", "caption"), MessageResult::Ok);
}
