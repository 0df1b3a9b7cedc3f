/*
 * Builds the four-page settings dialog over a TMorfSettingsModel that holds all values. Each field
 * helper creates a widget, sends its edits straight into the model and registers a shower that
 * copies the model value back into the widget; showModel runs every shower and then enables the
 * adaptive or heuristic group to match the smoothing mode. Every translatable text passes through
 * retext, which applies the current language at once and keeps the setter so setEnglish can apply
 * all of them again. execute loads the settings, runs the dialog modally and copies the model back
 * only on OK, after accept has made spin boxes take typed text and the model has committed.
 */
#include "engine/dialogs/TMorfSettingsForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/dialogs/DecimalEdit.h"

namespace strovel::dialogs {

namespace {

// Indexed by rule number 0 to 3; both arrays need four entries in the same order, matching the
// loop in ruleList.
constexpr const char* kRuleNamesRu[] = {"Таблица", "Правило \"И\"", "Правило \"ИЛИ\"", "Правило \"Среднее\""};
constexpr const char* kRuleNamesEn[] = {"Table", "AND", "OR", "Average"};

// Installs the grid on the box so row can find it through box->layout(); column 1, the field,
// takes the spare width while labels and units stay narrow.
QGridLayout* gridOf(QGroupBox* box) {
    auto* grid = new QGridLayout(box);
    grid->setColumnStretch(1, 1);
    return grid;
}

}  // namespace

// Any decimal point other than a comma maps to '.'.
char systemDecimalSeparator() { return QLocale().decimalPoint() == QStringLiteral(",") ? ',' : '.'; }

TMorfSettingsForm::TMorfSettingsForm(char separator, QWidget* parent) : QDialog(parent), model_(separator) {
    setObjectName("MorfSettingsForm");
    retext([this](const QString& s) { setWindowTitle(s); },
           {"Настройки обработки сигнала", "Settings of signal processing"});

    pages_ = new QTabWidget(this);
    pages_->setObjectName("Pages");
    const Text pageTitles[] = {{"Сглаживание", "Smoothing"},
                               {"Селекция", "Selection"},
                               {"Морфология", "Morfology"},
                               {"ВРС", "HRV"}};
    // Pages are created in this order, so index i matches pageTitles[i] and the tab index captured
    // by each retext setter.
    QWidget* pages[] = {smoothingPage(), selectionPage(), morphologyPage(), hrvPage()};
    for (int i = 0; i < 4; ++i) {
        pages_->addTab(pages[i], QString());
        retext([this, i](const QString& s) { pages_->setTabText(i, s); }, pageTitles[i]);
    }

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName("OkButton");
    ok->setDefault(true);  // Enter anywhere closes as OK
    // OK reads the same in both languages and is not registered; Cancel's text comes from retext.
    auto* cancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    cancel->setObjectName("CancelButton");
    retext([cancel](const QString& s) { cancel->setText(s); }, {"Отмена", "Cancel"});
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addWidget(buttons);
    setEnglish(false);
    // Every shower is registered by now, so all widgets take the model's initial values.
    showModel();
}

void TMorfSettingsForm::retext(std::function<void(const QString&)> apply, Text t) {
    // The text is applied at once; the stored Text keeps only raw pointers, so its strings must
    // live as long as the form, as the literals used here do.
    apply(QString::fromUtf8(english_ ? t.en : t.ru));
    texts_.emplace_back(std::move(apply), t);
}

void TMorfSettingsForm::setEnglish(bool english) {
    english_ = english;
    for (const auto& [apply, t] : texts_) apply(QString::fromUtf8(english ? t.en : t.ru));
}

QGroupBox* TMorfSettingsForm::group(Text title) {
    // Created without a parent; it is reparented when added to a layout.
    auto* box = new QGroupBox;
    retext([box](const QString& s) { box->setTitle(s); }, title);
    return box;
}

QWidget* TMorfSettingsForm::row(QWidget* parentBox, Text label, QWidget* field, Text unit) {
    // The box must already carry a QGridLayout from gridOf, since the row is appended to that
    // grid.
    auto* grid = qobject_cast<QGridLayout*>(parentBox->layout());
    // The new row goes below the existing ones, so rows appear in call order.
    const int r = grid->rowCount();
    auto* l = new QLabel;
    retext([l](const QString& s) { l->setText(s); }, label);
    // The buddy lets the label's mnemonic move focus to the field.
    l->setBuddy(field);
    grid->addWidget(l, r, 0);
    grid->addWidget(field, r, 1);
    // Only the Russian text is tested; the default {nullptr, nullptr} unit adds no third column.
    if (unit.ru) {
        auto* u = new QLabel;
        retext([u](const QString& s) { u->setText(s); }, unit);
        grid->addWidget(u, r, 2);
    }
    return field;
}

TDecimalEdit* TMorfSettingsForm::decimal(TDecimalField f) {
    auto* e = new TDecimalEdit(model_, f);
    // Kept so accept can refresh every decimal edit after the model commits.
    decimals_.push_back(e);
    showers_.push_back([e] { e->refresh(); });
    return e;
}

QSpinBox* TMorfSettingsForm::integer(TIntegerField f) {
    auto* s = new QSpinBox;
    s->setObjectName(fieldKey(f));
    s->setRange(integerRange(f).min, integerRange(f).max);
    // Every change of the spin box is written to the model at once.
    connect(s, &QSpinBox::valueChanged, this, [this, f](int v) { model_.setInteger(f, v); });
    // Setting the value emits valueChanged, which writes the same value back into the model.
    showers_.push_back([this, s, f] { s->setValue(model_.integer(f)); });
    return s;
}

QAbstractButton* TMorfSettingsForm::check(const char* name, Text t, bool& value) {
    auto* c = new QCheckBox;
    c->setObjectName(name);
    retext([c](const QString& s) { c->setText(s); }, t);
    // value is bound by reference, so the bool must live as long as the box; here every bound bool
    // belongs to model_, a member of the form.
    connect(c, &QCheckBox::toggled, this, [&value](bool on) { value = on; });
    showers_.push_back([c, &value] { c->setChecked(value); });
    return c;
}

QComboBox* TMorfSettingsForm::ruleList(const char* name, int& value) {
    auto* box = new QComboBox;
    box->setObjectName(name);
    for (int i = 0; i < 4; ++i) {
        box->addItem(QString());
        retext([box, i](const QString& s) { box->setItemText(i, s); }, {kRuleNamesRu[i], kRuleNamesEn[i]});
    }
    connect(box, &QComboBox::currentIndexChanged, this, [&value](int i) {
        // An index of -1, as after the box is cleared, leaves the stored rule alone.
        if (i >= 0) value = i;
    });
    // A rule the list does not know stays as it is unless another is chosen.
    showers_.push_back([box, &value] {
        const QSignalBlocker block(box);
        // With signals blocked a rule outside 0 to 3, e.g. 7, shows an empty box while value keeps
        // 7.
        box->setCurrentIndex(value >= 0 && value < 4 ? value : -1);
    });
    return box;
}

QWidget* TMorfSettingsForm::smoothingPage() {
    // p refers into the model's settings, so the check boxes below bind straight to its fields.
    auto& p = model_.settings().preprocessing;
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);

    auto* trend = group({"Удаление тренда", "Trend removal"});
    gridOf(trend);
    row(trend, {"Окно", "Window"}, integer(ifTrendWindow), {"мс", "ms"});
    layout->addWidget(trend);

    auto* select = group({"Выбор сглаживания", "Select smoothing"});
    auto* selectLayout = new QVBoxLayout(select);
    smoothing_ = new QButtonGroup(this);
    const char* names[] = {"SmoothAdaptive", "SmoothHeuristic", "SmoothNone"};
    const Text labels[] = {{"Адаптивное", "Adaptive"}, {"Эвристическое", "Euristic"}, {"Без сглаживания", "No smoothing"}};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton;
        radio->setObjectName(names[i]);
        retext([radio](const QString& s) { radio->setText(s); }, labels[i]);
        // The button id is cast to TSmoothingMode, so the three buttons must follow the order of
        // that enum's values.
        smoothing_->addButton(radio, i);
        selectLayout->addWidget(radio);
    }
    connect(smoothing_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        // idToggled fires for the button being unchecked too; only the newly checked one changes
        // the mode.
        if (!on) return;
        model_.settings().preprocessing.smoothingMode = static_cast<TSmoothingMode>(id);
        // Changing the mode re-enables the matching group at once.
        updateGroups();
    });
    showers_.push_back([this] {
        const int id = static_cast<int>(model_.settings().preprocessing.smoothingMode);
        // A mode with no matching button leaves the radios as they are.
        if (auto* b = smoothing_->button(id)) b->setChecked(true);
    });
    layout->addWidget(select);

    adaptiveGroup_ = group({"Адаптивное сглаживание", "Adaptive smoothing"});
    adaptiveGroup_->setObjectName("AdaptiveGroup");
    auto* ag = gridOf(adaptiveGroup_);
    row(adaptiveGroup_, {"Порог", "Threshold"}, decimal(dfThreshold), {"%", "%"});
    row(adaptiveGroup_, {"Макс. окно", "Max window"}, integer(ifMaxWindow), {"тчк", "pnt"});
    row(adaptiveGroup_, {"Итерации", "Iterations"}, integer(ifIterations));
    // The check box takes a row of its own across all three columns.
    ag->addWidget(check("UseAbsThreshold", {"Абсолютный порог сглаживания", "Use absolute smoothing threshold"},
                        p.useAbsThreshold),
                  ag->rowCount(), 0, 1, 3);
    row(adaptiveGroup_, {"Порог (абс.)", "Thr. (abs)"}, decimal(dfAbsThreshold), {"мВ", "mV"});
    row(adaptiveGroup_, {"Окно обработки", "Proc. window"}, decimal(dfWorkWindow), {"с", "sec"});
    row(adaptiveGroup_, {"Рабочая зона", "Proc. zone"}, decimal(dfWorkZone), {"%", "%"});
    layout->addWidget(adaptiveGroup_);

    heuristicGroup_ = group({"Эвристическое сглаживание", "Euristic smoothing"});
    heuristicGroup_->setObjectName("HeuristicGroup");
    auto* hg = gridOf(heuristicGroup_);
    row(heuristicGroup_, {"Отступ", "Indent"}, decimal(dfHeuristicIndent), {"с.", "s."});
    row(heuristicGroup_, {"Окно", "Window"}, decimal(dfHeuristicWindow), {"с.", "s."});
    hg->addWidget(check("AutoSearchForSmoothPoints", {"Автоотступ", "Autoindent"}, p.autoSearchSmoothPoints),
                  hg->rowCount(), 0, 1, 3);
    row(heuristicGroup_, {"Итерации", "Iterations"}, integer(ifHeuristicIterations));
    layout->addWidget(heuristicGroup_);
    layout->addStretch();
    return page;
}

QWidget* TMorfSettingsForm::selectionPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);

    auto* selection = group({"Селекция кардиоциклов", "Cardiocycles selection"});
    auto* sg = gridOf(selection);
    row(selection, {"Кардиоциклов для выбора опорного", "Cardiocycles for reference cycle setup"},
        integer(ifLearnCycleNum));
    auto* threshold = group({"Порог - корреляция", "Threshold - Correlation"});
    gridOf(threshold);
    row(threshold, {"Корреляция", "Correlation"}, decimal(dfKorrThr));
    // The nested correlation group spans the three columns of the selection grid.
    sg->addWidget(threshold, sg->rowCount(), 0, 1, 3);
    layout->addWidget(selection);

    auto* quick = group({"Быстрый поиск опорного цикла", "Quick ref. cycle search"});
    gridOf(quick);
    row(quick, {"Циклов для выбора", "Setup cycles"}, integer(ifCyclesForFastRef));
    row(quick, {"Корреляция", "Correlation"}, decimal(dfFastKorrThr));
    layout->addWidget(quick);
    layout->addStretch();
    return page;
}

QWidget* TMorfSettingsForm::morphologyPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* t = group({"Зубец T", "T-wave"});
    gridOf(t);
    row(t, {"Мин. уровень", "Min level"}, decimal(dfMinTTooth), {"мВ", "mV"});
    layout->addWidget(t);
    auto* pw = group({"Зубец P", "P-wave"});
    gridOf(pw);
    row(pw, {"Мин. уровень", "Min level"}, decimal(dfMinPTooth), {"мВ", "mV"});
    layout->addWidget(pw);
    // The switch stays in the dialog's data but is not offered to the user.
    auto* negT = check("AnalyseNegT", {"Анализировать отрицательный T", "Analyse negative T"}, model_.analyseNegT());
    negT->setVisible(false);
    layout->addWidget(negT);
    layout->addStretch();
    return page;
}

QWidget* TMorfSettingsForm::hrvPage() {
    auto& r = model_.settings().rhythm;
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);

    auto* correction = group({"Коррекция артефактов", "Artifacts correction"});
    auto* cg = gridOf(correction);
    cg->addWidget(check("Correction", {"Коррекция", "Correction"}, r.correction), 0, 0, 1, 3);
    row(correction, {"Количество сигм (правило 3-х сигм)", "Sigma's count (3 sigmas rule)"}, decimal(dfSigmaCount));
    row(correction, {"Итераций коррекции", "Correction iterations"}, integer(ifCorrNum));
    layout->addWidget(correction);

    auto* automat = group({"Функция автоматизма", "Automatizm function"});
    (new QVBoxLayout(automat))->addWidget(ruleList("AutomatMode", r.automatMode));
    layout->addWidget(automat);
    auto* gomeo = group({"Вегетативный гомеостаз", "Vegetative homeostasis"});
    (new QVBoxLayout(gomeo))->addWidget(ruleList("GomeoMode", r.gomeoMode));
    layout->addWidget(gomeo);

    // Filled and stored with the rest, but not offered to the user.
    auto* hidden = new QWidget;
    hidden->setObjectName("HiddenHrvSettings");
    auto* hl = new QVBoxLayout(hidden);
    auto* balance = group({"Баланс мощностей", "Balance of powers"});
    auto* bl = new QVBoxLayout(balance);
    bands_ = new QButtonGroup(this);
    const Text bandTexts[] = {{"Три полосы", "Three bands"}, {"Две полосы", "Two bands"}};
    for (int i = 0; i < 2; ++i) {
        auto* radio = new QRadioButton;
        radio->setObjectName(i == 0 ? "ThreeBands" : "TwoBands");
        retext([radio](const QString& s) { radio->setText(s); }, bandTexts[i]);
        bands_->addButton(radio, i);
        bl->addWidget(radio);
    }
    connect(bands_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        // twoBands is true only for the second button, id 1.
        if (on) model_.settings().rhythm.twoBands = id == 1;
    });
    showers_.push_back([this] { bands_->button(model_.settings().rhythm.twoBands ? 1 : 0)->setChecked(true); });
    hl->addWidget(balance);

    auto* extr = group({"Отношения для экстрасистол", "Extrasystole ratios"});
    gridOf(extr);
    row(extr, {"Слева", "Left"}, decimal(dfExtrLeft));
    row(extr, {"Справа", "Right"}, decimal(dfExtrRight));
    hl->addWidget(extr);
    auto* stationarity = group({"Пороги стационарности", "Stationarity thresholds"});
    gridOf(stationarity);
    row(stationarity, {"Порог разности", "Difference threshold"}, decimal(dfRaznThr));
    row(stationarity, {"Порог артефакта", "Artefact threshold"}, decimal(dfArtefThr));
    row(stationarity, {"Медианный порог", "Median threshold"}, integer(ifMedianaCorr), {"мс", "ms"});
    hl->addWidget(stationarity);
    auto* misc = group({"Ритмограмма", "Rhythmogram"});
    auto* mg = gridOf(misc);
    mg->addWidget(check("ShowDbgWindow", {"Показывать окно отладки", "Show debug window"}, r.showDbgWindow), 0, 0,
                  1, 3);
    row(misc, {"Шаг сплайн-интерполяции", "Spline interpolation step"}, integer(ifQuant), {"мс", "ms"});
    hl->addWidget(misc);
    // The hidden widgets keep their showers and handlers, so their values still load from and go
    // back into the model.
    hidden->setVisible(false);
    layout->addWidget(hidden);
    layout->addStretch();
    return page;
}

void TMorfSettingsForm::updateGroups() {
    // A disabled group greys its title and labels as well.
    adaptiveGroup_->setEnabled(model_.adaptiveGroupEnabled());
    heuristicGroup_->setEnabled(model_.heuristicGroupEnabled());
}

void TMorfSettingsForm::showModel() {
    // Groups are enabled from the model only after every widget has been shown its value.
    for (const auto& show : showers_) show();
    updateGroups();
}

void TMorfSettingsForm::load(const TEngineSettings& settings, bool analyseNegT) {
    model_.load(settings, analyseNegT);
    showModel();
}

bool TMorfSettingsForm::execute(TEngineSettings& settings, bool& analyseNegT) {
    load(settings, analyseNegT);
    // The dialog always opens on the first page.
    pages_->setCurrentIndex(0);
    // On Cancel the caller's settings and analyseNegT stay untouched, while model_ keeps the edits
    // until the next load.
    if (exec() != QDialog::Accepted) return false;
    settings = model_.settings();
    analyseNegT = model_.analyseNegT();
    return true;
}

void TMorfSettingsForm::accept() {
    // interpretText makes a spin box still being typed into take its text and emit valueChanged,
    // so the model has it before commit.
    for (auto* spin : findChildren<QSpinBox*>()) spin->interpretText();
    model_.commit();
    // The decimal edits re-read the model so they show what commit left in it.
    for (auto* e : decimals_) e->refresh();
    QDialog::accept();
}

}  // namespace strovel::dialogs
