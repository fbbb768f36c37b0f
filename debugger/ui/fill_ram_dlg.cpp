// The Fill RAM dialog and its command.
#include "debugger/ui/fill_ram_dlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "debugger/session.h"
#include "debugger/ui/hex_edits.h"
#include "services/shell_services.h"
#include "shell/notify.h"

namespace kvx {

namespace {

// Document string of the ".BIN" type, whose filter the file prompt shows.
constexpr int kBinaryDocString = 356;
// Four characters, read as hexadecimal, reach at most FFFF (65535).
constexpr int kTextLimit = 4;

CHexDigitEdit* numberEdit(QWidget* parent)
{
    auto* edit = new CHexDigitEdit(parent);
    edit->setMaxLength(kTextLimit);
    return edit;
}

}  // namespace

// The fields start empty: the caller runs load() before exec() and save() after it was accepted.
// The three action buttons all end in accept() and differ in m_mode, which is 0 for the data byte,
// 1 for reading a file and 2 for saving one.
CFillRamDlg::CFillRamDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromUtf8("填充 RAM"));
    auto* grid = new QGridLayout;
    m_start = numberEdit(this);
    m_length = numberEdit(this);
    m_data = numberEdit(this);
    grid->addWidget(new QLabel(QString::fromUtf8("开始地址:"), this), 0, 0);
    grid->addWidget(m_start, 0, 1);
    grid->addWidget(new QLabel(QString::fromUtf8("长度:"), this), 1, 0);
    grid->addWidget(m_length, 1, 1);
    grid->addWidget(new QLabel(QString::fromUtf8("数据:"), this), 2, 0);
    grid->addWidget(m_data, 2, 1);
    m_fill = new QPushButton(QString::fromUtf8("由数据填充"), this);
    m_fromFile = new QPushButton(QString::fromUtf8("从文件填充"), this);
    m_toFile = new QPushButton(QString::fromUtf8("保存到文件"), this);
    m_cancel = new QPushButton(QString::fromUtf8("取消"), this);
    // Enter in a field therefore fills from the data byte.
    m_fill->setDefault(true);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_fill, m_fromFile, m_toFile, m_cancel})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* top = new QHBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);
    // The mode is set even though it starts at 0, because load() may have brought in 1 or 2 from
    // the request.
    connect(m_fill, &QPushButton::clicked, this, [this] {
        m_mode = 0;
        accept();
    });
    connect(m_fromFile, &QPushButton::clicked, this, [this] { chooseFile(1, 1); });
    connect(m_toFile, &QPushButton::clicked, this, [this] { chooseFile(2, 0); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Finds a button by its control id; an id not listed gives null.
QPushButton* CFillRamDlg::button(int id) const
{
    switch (id) {
    case 1: return m_fill;
    case 1462: return m_fromFile;
    case 1463: return m_toFile;
    case 2: return m_cancel;
    default: return nullptr;
    }
}

void CFillRamDlg::chooseFile(int mode, int open)
{
    // The prompt works on a copy that starts from the last file name, so cancelling leaves m_file
    // and m_mode as they were.
    std::string path = m_file;
    if (!Ide_Prompt_File_Name(kBinaryDocString, path, open))
        return;
    m_file = path;
    m_mode = mode;
    accept();
}

// The edits cut longer texts to kTextLimit characters, so 12345 would come back from save() as
// 1234.
void CFillRamDlg::load(const FILL_RAM_REQUEST& request)
{
    m_start->setText(QString::fromStdString(request.start));
    m_length->setText(QString::fromStdString(request.length));
    m_data->setText(QString::fromStdString(request.data));
    // No control shows the mode or the file; they are kept here for the prompt and for save().
    m_mode = request.mode;
    m_file = request.file;
}

// The file name is written in every mode, so a fill by data byte hands back the name that load()
// received.
void CFillRamDlg::save(FILL_RAM_REQUEST& request) const
{
    request.start = m_start->text().toStdString();
    request.length = m_length->text().toStdString();
    request.data = m_data->text().toStdString();
    request.mode = m_mode;
    request.file = m_file;
}

void runFillRamCommand()
{
    // Each call of this callback builds a new dialog from the request, so values saved by an
    // earlier round appear again. Cancelling returns false and leaves the request untouched.
    const bool done = Dbg_Fill_Ram([](FILL_RAM_REQUEST& request) {
        CFillRamDlg dlg(QApplication::activeWindow());
        dlg.load(request);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        dlg.save(request);
        return true;
    });
    // The refresh is sent only when Dbg_Fill_Ram reports success.
    if (done)
        Ide_Send_Notify(kNotifyRefresh, 0);
}

}  // namespace kvx
