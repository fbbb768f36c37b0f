// The option dialogs of the database chips.
#include "codegen/ui/chip_option_dlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstring>

namespace {

using Pairs = kvx::ChipOptionPairs;

// The captions are also the keys of button(), which compares them byte for byte.
const char* const kHighClock = "高时钟";
const char* const kLowClock = "低时钟";
const char* const kWatchdog = "看门狗";
const char* const kOtp = "OTP";
const char* const kSpeed = "SWARM";
const char* const kCrystal = "晶体";

}  // namespace

// Builds only the pairs the template asks for: the simulation template gets the watchdog alone,
// while 1491 gets high clock, OTP, watchdog and speed. load, save and button work from m_pairs, so
// a group left out here is skipped by all three.
CChipOptionDlg::CChipOptionDlg(int templateId, QWidget* parent)
    : QDialog(parent), m_template(templateId)
{
    const bool simulation = templateId == kSimOptionTemplate;
    setWindowTitle(QString::fromUtf8(simulation ? "模拟选项" : "代码选项"));
    setModal(true);
    auto* top = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    top->addLayout(row);
    if (!simulation)
        addPair(kHighClock, &Pairs::highClock, kCrystal, "RC", row);
    if (templateId == kChipOptionTemplate1490)
        addPair(kLowClock, &Pairs::lowClock, kCrystal, "RC", row);
    // Stays the row itself unless template 1491 puts a column in its place, so the OTP call below
    // is the same for both layouts.
    QBoxLayout* otpColumn = row;
    if (templateId == kChipOptionTemplate1491) {
        // The speed box stands below the OTP box.
        otpColumn = new QVBoxLayout;
        row->addLayout(otpColumn);
    }
    if (templateId == kChipOptionTemplate1491 || templateId == kChipOptionTemplate1493)
        addPair(kOtp, &Pairs::otp, "安全", "标准", otpColumn);
    addPair(kWatchdog, &Pairs::watchdog, "允许", "停止", row);
    if (templateId == kChipOptionTemplate1491)
        addPair(kSpeed, &Pairs::speed, "> 400 K", "< 400 K", otpColumn);

    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QString::fromUtf8("取消"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
}

// The first button stands for the value 0 and the second for 1, an order load and save depend on.
// The pair keeps the caption pointer without copying the text, so the caption must outlive the
// dialog.
void CChipOptionDlg::addPair(const char* group, int Pairs::*value, const char* first,
                             const char* second, QBoxLayout* into)
{
    auto* box = new QGroupBox(QString::fromUtf8(group), this);
    box->setAlignment(Qt::AlignHCenter);
    auto* layout = new QVBoxLayout(box);
    auto* exclusive = new QButtonGroup(box);
    Pair pair{group, value, {new QRadioButton(QString::fromUtf8(first), box),
                             new QRadioButton(QString::fromUtf8(second), box)}};
    for (QRadioButton* b : pair.buttons) {
        layout->addWidget(b);
        exclusive->addButton(b);
    }
    into->addWidget(box);
    m_pairs.push_back(pair);
}

void CChipOptionDlg::load(const Pairs& pairs)
{
    for (Pair& pair : m_pairs) {
        const int checked = pairs.*(pair.value);
        // Any value other than 0 or 1 leaves both buttons unchecked.
        if (checked == 0 || checked == 1)
            pair.buttons[checked]->setChecked(true);
    }
}

void CChipOptionDlg::save(Pairs& pairs) const
{
    for (const Pair& pair : m_pairs) {
        // A negative value means the pair is not in use, so it is kept and not overwritten with a
        // choice.
        if (pairs.*(pair.value) < 0)
            continue;
        // Only the second button is asked, so a pair with neither button checked is saved as 0.
        pairs.*(pair.value) = pair.buttons[1]->isChecked() ? 1 : 0;
    }
}

// The caller must pass 0 or 1 as index, since it goes straight into a two-element array.
QRadioButton* CChipOptionDlg::button(const char* group, int index) const
{
    for (const Pair& pair : m_pairs)
        if (std::strcmp(pair.group, group) == 0)
            return pair.buttons[index];
    return nullptr;
}

namespace kvx {

int runChipOptionWindow(int templateId, ChipOptionPairs& pairs)
{
    CChipOptionDlg dialog(templateId, QApplication::activeWindow());
    dialog.load(pairs);
    // The pairs are written only after OK, so cancelling or closing the window leaves the caller's
    // values as they were.
    if (dialog.exec() != QDialog::Accepted)
        return 2;
    dialog.save(pairs);
    return 1;
}

}  // namespace kvx
