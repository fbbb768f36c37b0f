// The E.V. clock dialog.
#include "ice/ui/ev_clock_dlg.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdio>

#include "services/shell_services.h"

namespace kvx {

// Lets the user pick a clock range and a three-digit multiplier, and shows the clock they give
// while typing. Ice_Ev_Clock_Dialog fills the widgets through load, runs the dialog modally and
// reads them back through save. The widgets hold the state: an edit or a radio click leads to
// refreshLabel, which builds the label with evClockLabel from what is on screen. OK goes through
// accept, which closes the dialog only when save takes the value. With 500, range 1 reads 50.0 MHz
// and range 2 reads 5.00 MHz.
std::string evClockLabel(int range, int value)
{
    char text[64];
    switch (range) {
    case 0: return "Clock select : Stop";
    case 1: std::snprintf(text, sizeof text, "Clock select : %d.%d MHz", value / 10, value % 10); break;
    case 2:
        std::snprintf(text, sizeof text, "Clock select : %d.%02d MHz", value / 100, value % 100);
        break;
    case 3: std::snprintf(text, sizeof text, "Clock select : %d KHz", value); break;
    case 4: std::snprintf(text, sizeof text, "Clock select : %d.%d KHz", value / 10, value % 10); break;
    default: return "";
    }
    return text;
}

CEvClockDlg::CEvClockDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromUtf8("时钟管理"));
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox(QString::fromUtf8("时钟范围"), this);
    auto* radios = new QVBoxLayout(box);
    m_range = new QButtonGroup(this);
    const char* const captions[] = {"  停", "* 100 KHz", "*   10 KHz", "*     1 KHz",
                                    "* 100    Hz"};
    for (int i = 0; i < 5; ++i) {
        auto* radio = new QRadioButton(QString::fromUtf8(captions[i]), box);
        radio->setObjectName(QString::number(1068 + i));
        // The button id is the range number itself, so checkedId gives 0 to 4, or -1 while none is
        // chosen.
        m_range->addButton(radio, i);
        radios->addWidget(radio);
    }
    layout->addWidget(box);
    m_label = new QLabel(QString::fromUtf8("选择时钟:"), this);
    layout->addWidget(m_label);
    auto* row = new QHBoxLayout;
    m_value = new QLineEdit(this);
    m_value->setObjectName("1004");
    // A number-only edit: digits, at most three of them.
    m_value->setValidator(new QIntValidator(0, 999, m_value));
    m_value->setMaxLength(3);
    row->addWidget(m_value);
    row->addWidget(new QLabel("Limit : 100 ~ 999", this));
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QDialogButtonBox::Ok);
    buttons->addButton(QString::fromUtf8("取消"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CEvClockDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_value, &QLineEdit::textChanged, this, [this] { refreshLabel(); });
    connect(m_range, &QButtonGroup::idClicked, this, [this](int) { refreshLabel(); });
}

void CEvClockDlg::load(int range, int value)
{
    if (range >= 0 && range <= 4)
        m_range->button(range)->setChecked(true);
    m_value->setText(QString::number(value == 0 ? 500 : value));
    // Needed because setChecked emits no idClicked, and setText emits no textChanged when the text
    // stays the same.
    refreshLabel();
}

bool CEvClockDlg::save(int& range, int& value)
{
    bool ok = false;
    const int typed = m_value->text().toInt(&ok);
    // The validator lets input such as 5 or an empty edit stand while typing, so the lower limit
    // is tested here; on failure range and value stay untouched.
    if (!ok || typed < 100 || typed > 999) {
        Ide_Message_Box("Please enter an integer between 100 and 999.", MB_OK | MB_ICONEXCLAMATION);
        m_value->setFocus();
        m_value->selectAll();
        return false;
    }
    range = m_range->checkedId();
    value = typed;
    return true;
}

void CEvClockDlg::refreshLabel()
{
    m_label->setText(QString::fromStdString(
        evClockLabel(m_range->checkedId(), m_value->text().toInt())));
}

void CEvClockDlg::accept()
{
    if (save(m_savedRange, m_savedValue))
        QDialog::accept();
}

int Ice_Ev_Clock_Dialog(int& range, int& value)
{
    CEvClockDlg dialog;
    dialog.load(range, value);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    // The widgets still hold what accept checked, so this second save hands the same values to the
    // caller.
    return dialog.save(range, value) ? 1 : 0;
}

}  // namespace kvx
