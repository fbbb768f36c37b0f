// The about box.
#include "shell/about_dlg.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

#include "services/shell_services.h"

namespace kvx {

// Builds the about box on the stack and blocks in exec() until the user closes it, so nothing of
// it outlives the call. The version text is read from g_MsgBoxTitle each time the box opens.
void runAboutBox(QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setObjectName("CAboutDlg");
    dialog.setWindowTitle("About KVXASM");
    auto* icon = new QLabel(&dialog);
    icon->setPixmap(QIcon(":/icons/app.png").pixmap(32, 32));
    // The label parses nothing itself: it shows g_MsgBoxTitle as it stands at this moment, so the
    // title must be set before the call.
    auto* title = new QLabel(QString::fromStdString(g_MsgBoxTitle), &dialog);
    title->setObjectName("text1252");
    auto* maker = new QLabel("Assembler, simulator and debugger for the KVX family\n"
                             "of 8-bit microcontrollers.",
                             &dialog);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    // Has no parent yet; addLayout below hands it over, so it needs no delete.
    auto* texts = new QVBoxLayout;
    texts->addWidget(title);
    texts->addWidget(maker);
    top->addLayout(texts);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(top);
    layout->addWidget(buttons);
    dialog.exec();
}

}  // namespace kvx
