// The Breakpoints dialog, its command and the installation of the breakpoint windows.
#include "debugger/ui/breakpoint_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "debugger/ui/fill_ram_dlg.h"
#include "services/editor_services.h"
#include "shell/ide_app.h"
#include "shell/shell_hooks.h"

namespace kvx {

// Shows the breakpoint model's view in Qt controls and turns the user's actions into calls on that
// model. The editing handlers change the model and then call load(), which rewrites the controls
// from the view, so what stays on screen is the model's answer and not the raw click. The command
// has the open documents store their marked lines first, runs the dialog modally, and jumps to the
// source only once the dialog has closed.
CBreakpointDlg::CBreakpointDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Breakpoints"));
    m_list = new QComboBox(this);
    m_list->setMinimumWidth(320);
    m_enable = new QCheckBox(QString::fromUtf8("允许"), this);
    m_hardware = new QCheckBox(QString::fromUtf8("使用 H/W"), this);
    m_type = new QComboBox(this);
    m_type->addItem(QStringLiteral("Single Break"));
    m_type->addItem(QStringLiteral("Count Trigger"));
    m_countLabel = new QLabel(QStringLiteral("Count :"), this);
    m_count = new QLineEdit(this);
    m_count->setMaxLength(3);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    m_showCodeButton = new QPushButton(QString::fromUtf8("编辑代码"), this);
    m_removeAll = new QPushButton(QString::fromUtf8("移去全部"), this);
    m_remove = new QPushButton(QString::fromUtf8("移去"), this);

    auto* settings = new QGridLayout;
    settings->addWidget(m_enable, 0, 0);
    settings->addWidget(m_hardware, 0, 1);
    settings->addWidget(m_type, 1, 0);
    settings->addWidget(m_countLabel, 1, 1);
    settings->addWidget(m_count, 1, 2);
    auto* left = new QVBoxLayout;
    left->addWidget(m_list);
    left->addLayout(settings);
    left->addStretch();
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_ok, m_showCodeButton, m_removeAll, m_remove})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* top = new QHBoxLayout(this);
    top->addLayout(left);
    top->addLayout(buttons);

    // Refilling the box in load() also raises this signal: clear() reports row -1 and the first
    // added row reports 0. Without the m_loading check those rows would be selected in the model
    // and load() would enter itself again.
    connect(m_list, &QComboBox::currentIndexChanged, this, [this](int row) {
        if (!m_loading && row != m_model.view().selected) {
            m_model.select(row);
            load();
        }
    });
    connect(m_type, &QComboBox::currentIndexChanged, this, [this](int type) {
        if (!m_loading) {
            m_model.setType(type);
            load();
        }
    });
    // clicked comes only from the user, not from setChecked(), so the check boxes need no
    // m_loading test.
    connect(m_enable, &QCheckBox::clicked, this, [this](bool on) {
        m_model.setEnabled(on);
        load();
    });
    connect(m_hardware, &QCheckBox::clicked, this, [this](bool on) {
        m_model.setHardware(on);
        load();
    });
    // textEdited, unlike textChanged, stays silent when load() calls setText(), so the handler
    // does not trigger itself.
    connect(m_count, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model.setCountText(text.toStdString());
        load();
    });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        m_model.remove();
        load();
    });
    connect(m_removeAll, &QPushButton::clicked, this, [this] {
        m_model.removeAll();
        load();
    });
    // When showCode() returns false the dialog stays open. OK also ends in accept(), so the flag
    // is what tells the two endings apart.
    connect(m_showCodeButton, &QPushButton::clicked, this, [this] {
        if (m_model.showCode()) {
            m_showCode = true;
            accept();
        }
    });
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    // The model has to be started before load() reads its view for the first time.
    m_model.start();
    load();
}

// Finds a button by its control id; an id not listed gives null.
QPushButton* CBreakpointDlg::button(int id) const
{
    switch (id) {
    case 1: return m_ok;
    case 296: return m_showCodeButton;
    case 293: return m_removeAll;
    case 295: return m_remove;
    default: return nullptr;
    }
}

void CBreakpointDlg::load()
{
    const BreakpointDialogView& v = m_model.view();
    m_loading = true;
    m_list->clear();
    for (const std::string& row : v.rows)
        m_list->addItem(QString::fromStdString(row));
    // Qt makes the first row added to an empty box current, so the selection is set after the
    // rows; -1 leaves no row current.
    m_list->setCurrentIndex(v.selected);
    m_type->setCurrentIndex(v.type);
    m_type->setEnabled(v.selected >= 0);
    m_enable->setChecked(v.enableChecked);
    m_enable->setEnabled(v.enableEnabled);
    m_hardware->setChecked(v.hardwareChecked);
    m_hardware->setEnabled(v.hardwareEnabled);
    m_countLabel->setVisible(v.countShown);
    m_count->setVisible(v.countShown);
    // The text is replaced only when it differs, because setText() moves the caret to the end. If
    // the field holds 1234 with the caret at 1 and the view says 123, the caret goes back to 1.
    if (m_count->text().toStdString() != v.countText) {
        const int caret = m_count->cursorPosition();
        m_count->setText(QString::fromStdString(v.countText));
        m_count->setCursorPosition(caret);
    }
    m_remove->setEnabled(v.removeEnabled);
    m_removeAll->setEnabled(v.removeAllEnabled);
    m_showCodeButton->setEnabled(v.showCodeEnabled);
    m_loading = false;
}

void runBreakpointsCommand()
{
    // This comes before the dialog is built, since its constructor already starts the model and
    // shows the list.
    Edit_Store_All_Breakpoint_Lines();
    CBreakpointDlg dlg(QApplication::activeWindow());
    dlg.exec();
    // The result of exec() is not needed: the flag is set only just before the show-code button
    // accepts.
    if (dlg.showCodeChosen())
        Ide_Goto_File_Line(dlg.model().codeFile(), dlg.model().codeLine());
}

void installBreakpointWindows()
{
    shellHooks().breakpointsDialog = runBreakpointsCommand;
    shellHooks().fillRam = runFillRamCommand;
}

}  // namespace kvx
