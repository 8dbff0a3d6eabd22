/*
 * Opens the real program offscreen on a copy of the shipped dados/ files and checks that no
 * visible caption is clipped by its control or hidden under a sibling. It checks each window, each
 * tab of the main window, and the state after chosen button presses. cutCaptions walks the visible
 * children of one top-level window. For each one it asks the widget's style for the rectangle it
 * draws text in and compares that with the text's font-metric size. buttonText supplies that pair
 * for buttons, and describe turns each miss into a readable line. One Program serves the whole
 * run; each data row changes captions, tab or choice, looks, then restores what it changed.
 */
#include "app/program.h"
#include "app/tfcolaut.h"
#include "app/tfdatabase.h"
#include "app/tform1.h"
#include "app/tfrmfalhas.h"
#include "app/tfrmmanut.h"
#include "app/tfrmsinal.h"
#include "store/database.h"
#include "support/recordingsound.h"
#include "support/scriptedprompts.h"
#include "support/shippeddados.h"
#include "support/testmain.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

namespace {

// A port path as long as the one the simulator demo offers from an operator's home folder.
const QString LongPort = QStringLiteral("/home/operador/morvane/ttyMX427x");

// Builds one failure line: the object name, or the class name when the object has none, then the
// caption, the class, and the needed and available sizes.
QString describe(const QWidget *w, const QString &text, QSize needed, QSize room)
{
    // Newlines in the caption become '|' so each failure stays on one warning line, e.g. "Button7
    // "Bd|Tabela" (QPushButton): needs 90x30, has 80x24".
    return QStringLiteral("%1 \"%2\" (%3): needs %4x%5, has %6x%7")
        .arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName(),
             QString(text).replace(QLatin1Char('\n'), QLatin1Char('|')),
             QString::fromLatin1(w->metaObject()->className()))
        .arg(needed.width())
        .arg(needed.height())
        .arg(room.width())
        .arg(room.height());
}

// The room the style draws a button's caption in, and the caption's own size.
std::pair<QSize, QRect> buttonText(const QAbstractButton *b)
{
    // The option carries the button's state, text and icon so the style computes the same contents
    // rectangle it would paint with.
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    // TextShowMnemonic measures the caption with any '&' consumed as a mnemonic marker rather than
    // drawn, matching how buttons render it.
    QSize needed = b->fontMetrics().size(Qt::TextShowMnemonic, b->text());
    // With an icon, the needed width grows by the icon width plus 4.
    if (!b->icon().isNull())
        needed.rwidth() += b->iconSize().width() + 4;
    // Push buttons use the push-button contents area; check boxes and radio buttons have their own
    // sub-elements, which exclude the indicator.
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox *>(b))
        element = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton *>(b))
        element = QStyle::SE_RadioButtonContents;
    else if (const auto *push = qobject_cast<const QPushButton *>(b)) {
        // Default and auto-default flags change the margins some styles reserve, so they are
        // copied into the option before asking for the rectangle.
        if (push->autoDefault() || push->isDefault())
            opt.features |= QStyleOptionButton::AutoDefaultButton;
        if (push->isDefault())
            opt.features |= QStyleOptionButton::DefaultButton;
    }
    // First is the caption's own size, second the rectangle the style leaves for it; only the
    // rectangle's size is compared.
    return {needed, b->style()->subElementRect(element, &opt, b)};
}

// Every visible caption under `window` that its control cannot show whole.
QStringList cutCaptions(QWidget *window)
{
    QStringList cut;
    // A caption counts as cut when it is too wide or too tall; either dimension alone is enough to
    // report it.
    const auto check = [&](const QWidget *w, const QString &text, QSize needed, QSize room) {
        if (needed.width() > room.width() || needed.height() > room.height())
            cut << describe(w, text, needed, room);
    };
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // Hidden widgets and widgets that belong to another top-level window are skipped, so a
        // dialog parented here is judged on its own.
        if (!w->isVisible() || w->window() != window)
            continue;
        if (auto *label = qobject_cast<QLabel *>(w)) {
            // Word-wrapped labels reflow into their height, so a single-line width test would not
            // apply to them.
            if (label->text().isEmpty() || label->wordWrap())
                continue;
            // An indent of -1 counts as 0. With margin 3 and indent -1, the room shrinks by 6 in
            // width and 6 in height.
            const int margin = 2 * label->margin() + std::max(label->indent(), 0);
            check(label, label->text(), label->fontMetrics().size(Qt::TextShowMnemonic, label->text()),
                  label->contentsRect().size() - QSize(margin, 2 * label->margin()));
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            if (button->text().isEmpty())
                continue;
            const auto [needed, room] = buttonText(button);
            check(button, button->text(), needed, room.size());
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            // Only the edit field of the combo box is measured against the current text; the
            // drop-down list items are not checked.
            QStyleOptionComboBox opt;
            opt.initFrom(combo);
            opt.editable = combo->isEditable();
            opt.frame = combo->hasFrame();
            opt.currentText = combo->currentText();
            const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                                              QStyle::SC_ComboBoxEditField, combo);
            check(combo, combo->currentText(), combo->fontMetrics().size(Qt::TextSingleLine, combo->currentText()),
                  field.size());
        } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
            if (group->title().isEmpty())
                continue;
            // The option is filled so the style lays out the frame and title as it paints them,
            // including the check box of a checkable group.
            QStyleOptionGroupBox opt;
            opt.initFrom(group);
            opt.text = group->title();
            opt.lineWidth = 1;
            opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            if (group->isCheckable())
                opt.subControls |= QStyle::SC_GroupBoxCheckBox;
            // Heights are passed equal, so only the right edge decides: the title is cut when its
            // rectangle ends past the frame's right edge.
            const QRect frame =
                group->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxFrame, group);
            const QRect label =
                group->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, group);
            // The title is drawn whole as long as its rectangle stays inside the box.
            check(group, group->title(), QSize(label.right() + 1, label.height()),
                  QSize(frame.right() + 1, label.height()));
        }
    }
    // Children that overlap hide each other's captions even when each is wide enough.
    for (QWidget *parent : window->findChildren<QWidget *>()) {
        // Every visible widget of this window is tried as a parent; overlap is only checked among
        // its direct children.
        if (!parent->isVisible() || parent->window() != window)
            continue;
        // Only direct widget children that are buttons, labels or combo boxes and not windows of
        // their own are compared.
        QList<QWidget *> shown;
        for (QObject *o : parent->children())
            if (auto *child = qobject_cast<QWidget *>(o); child && child->isVisible() && !child->isWindow() &&
                                                           (qobject_cast<QAbstractButton *>(child) ||
                                                            qobject_cast<QLabel *>(child) ||
                                                            qobject_cast<QComboBox *>(child)))
                shown << child;
        // Each unordered pair is tested once; with three shown children that is three
        // intersections, and each overlapping pair adds one line.
        for (qsizetype i = 0; i < shown.size(); ++i)
            for (qsizetype j = i + 1; j < shown.size(); ++j)
                if (shown[i]->geometry().intersects(shown[j]->geometry()))
                    cut << QStringLiteral("%1 overlaps %2").arg(shown[i]->objectName(), shown[j]->objectName());
    }
    return cut;
}

} // namespace

// The real program's windows, offscreen at the size each opens with, on the shipped dados/ set: every
// caption shows whole.
class TestCaptions : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Scripted prompts and recorded sound stand in for real dialogs and audio, so the program can
    // start without an operator.
    ScriptedPrompts m_prompts;
    RecordingSound m_sound;
    // Held in an optional so it can be built after the temporary folder and locale are ready, and
    // destroyed before the database is closed.
    std::optional<app::Program> m_program;
    QSize m_opening; // the main window's size when it first shows

    // Maps a data-row window name to the program's window; any name not listed, such as
    // "frmFalhas", gets the faults window.
    QWidget *window(const QString &name)
    {
        if (name == QLatin1String("Form1"))
            return &m_program->mainWindow();
        if (name == QLatin1String("FDataBase"))
            return &m_program->dataBaseWindow();
        if (name == QLatin1String("FColAut"))
            return &m_program->colAutWindow();
        if (name == QLatin1String("FrmManut"))
            return &m_program->manutWindow();
        if (name == QLatin1String("frmSinal"))
            return &m_program->sinalWindow();
        return &m_program->faultsWindow();
    }
    // Flushing posted layout requests first makes pending layouts apply before geometry is read;
    // the event pass then delivers what those caused.
    static void settle()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        // The locale is set before the program is built so every caption and number is produced in
        // Brazilian Portuguese.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        // The program reads dados/ relative to the working folder, so the copy is made and the
        // folder becomed current before construction.
        QVERIFY(copyShippedDados(m_dir.path()));
        QVERIFY(QDir::setCurrent(m_dir.path()));
        // LongPort goes in as the program's argument, so any caption that shows the port name is
        // measured at that length.
        m_program.emplace(QStringList{LongPort}, m_dir.path(), &m_prompts, &m_sound);
        // The shipped files must open without any prompt; a prompt here would mean the starting
        // state differs from the operator's.
        QCOMPARE(m_prompts.shown, QStringList());
        m_program->mainWindow().show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_program->mainWindow()));
        settle();
        // The opening size is read only after the window is exposed and layouts settled, so later
        // rows compare against the real first layout.
        m_opening = m_program->mainWindow().size();
    }
    void cleanupTestCase()
    {
        // The program is destroyed before its database connection is closed by path.
        m_program.reset();
        store::closeDatabase(store::DatabasePath);
        // Leaves the temporary folder before m_dir, destroyed after this, removes it.
        QDir::setCurrent(QDir::tempPath());
    }

    // Yields 39 rows: eight tabs each with and without the closing captions, seventeen reading
    // choices, five secondary windows, and one FDataBase choice.
    void captionsShowWhole_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("page");   // a tab of the main window
        QTest::addColumn<QString>("choice"); // a button pressed before looking
        QTest::addColumn<bool>("othersOpen"); // the toggles of the other windows name their closing
        // The "windows open" pass repeats every tab with the longer closing captions the toggle
        // buttons show while their windows are open.
        for (bool othersOpen : {false, true}) {
            const char *suffix = othersOpen ? " (windows open)" : "";
            for (const char *page : {"TabConfigurar", "TabAdmin", "TabColetar", "TabParcial", "TabResultData",
                                     "TabManut", "TabFalhas", "TabLer_Esc"})
                QTest::addRow("%s%s", page, suffix) << "Form1" << page << "" << othersOpen;
        }
        // Each item of "Dados Horimetro" shows its own groups.
        for (const char *item :
             {"RBtHTrabalhado", "RbtHParado", "RbtHEnergizado", "RbtHTotalizador", "RbtHorimPeriodoLongo",
              "RbtContador", "RbtContadorTotalizador", "RbtContadorPeriodoLongo", "RbtLimContador",
              "RbtLimiteHorimetro", "RdbtLimitePeriodo", "rbtConfig24h", "RbtHabilitaReset", "RbtDesabilitaReset",
              "RbtLeituraHoraLocal", "rbtConfigPeriodoLongo", "rdbLimiteLongo"})
            QTest::addRow("TabLer_Esc %s", item) << "Form1" << "TabLer_Esc" << item << false;
        // Secondary windows are shown alone at their opening size, with no tab and no choice.
        for (const char *name : {"FDataBase", "FColAut", "FrmManut", "frmSinal", "frmFalhas"})
            QTest::addRow("%s", name) << name << "" << "" << false;
        // ckbExpandir is clicked before looking and clicked again afterwards, so later rows see
        // the columns back at equal widths.
        QTest::addRow("FDataBase columns by hand") << "FDataBase" << "" << "ckbExpandir" << false;
    }
    void captionsShowWhole()
    {
        QFETCH(QString, window);
        QFETCH(QString, page);
        QFETCH(QString, choice);
        QFETCH(bool, othersOpen);
        QWidget *w = this->window(window);
        app::TForm1 &form = m_program->mainWindow();
        // The buttons that show and hide another window name the closing while it is open.
        const std::pair<const char *, const char *> closing[] = {{"Button7", "Bd Tabela (fechar)"},
                                                                 {"Button17", "Fechar Coleta Turno"},
                                                                 {"btAbrirFrmFalha", "Fechar Falhas"},
                                                                 {"BtManut", "Manut(fechar)"},
                                                                 {"Button5", "Fechar Log"}};
        // Remembers each toggle's caption before it is replaced, so the row can put every one
        // back.
        QList<std::pair<QPushButton *, QString>> opening;
        if (othersOpen)
            for (const auto &[name, caption] : closing) {
                auto *button = form.findChild<QPushButton *>(QLatin1String(name));
                QVERIFY(button);
                opening.append({button, button->text()});
                button->setText(QLatin1String(caption));
            }
        // Switching tabs in PageControl1 makes that page's children visible, which is what
        // cutCaptions inspects.
        if (!page.isEmpty()) {
            auto *tabs = form.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
            tabs->setCurrentWidget(tabs->findChild<QWidget *>(page));
        }
        // The main window is already shown from initTestCase; only other windows are shown and
        // then hidden again.
        if (w != &form) {
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
        }
        settle();
        if (!choice.isEmpty()) {
            auto *button = w->findChild<QAbstractButton *>(choice);
            QVERIFY(button);
            // The click lands 4 pixels from the left edge at mid height, inside the button.
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
            settle();
        }
        // The cut list and size are taken before the window is hidden and captions restored,
        // because cutCaptions skips invisible widgets.
        const QStringList cut = cutCaptions(w);
        const QSize size = w->size();
        // No tab and no choice on a tab resizes the main window: it keeps the size it opened with.
        QCOMPARE(form.size(), m_opening);
        // A second click on the FDataBase choice undoes the column change made by the first.
        if (!choice.isEmpty() && window == QLatin1String("FDataBase")) // back to equal columns
            QTest::mouseClick(w->findChild<QAbstractButton *>(choice), Qt::LeftButton, {}, QPoint(4, 4));
        if (w != &form)
            w->hide();
        // Restoring the toggle captions keeps the next row's starting state equal to the
        // program's.
        for (const auto &[button, caption] : opening)
            button->setText(caption);
        for (const QString &line : cut)
            qWarning("%s", qPrintable(line));
        // The summary gives the count and the window size, e.g. "2 captions cut at 800x600", after
        // each cut line was logged as a warning.
        QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("%1 captions cut at %2x%3")
                                               .arg(cut.size())
                                               .arg(size.width())
                                               .arg(size.height())));
    }
};

MORVANE_TEST_MAIN(TestCaptions)
#include "tst_captions.moc"
