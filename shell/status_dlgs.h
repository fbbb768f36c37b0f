// The assembly status window, the Progress window and the welcome dialog.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>
#include <string_view>

class QCheckBox;
class QLabel;
class QProgressBar;

namespace kvx {

// The modeless window that shows the file and line being assembled and, after a build with
// messages, the error and warning counts.
class CAsmStatusDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAsmStatusDlg(QWidget* parent = nullptr);
    QLabel* field(int id) const;   // 1289 file, 1290 line, 1291 errors, 1292 warnings
    bool shown = false;

    void setField(int id, const QString& text);
    // Repaints now: the build runs on this thread and nothing else paints until it ends.
    void repaintNow();

protected:
    void reject() override;

private:
    QLabel* m_fields[4];
};

// The modeless Progress window.
class CProgressDlg : public QDialog {
    Q_OBJECT
public:
    explicit CProgressDlg(QWidget* parent = nullptr);
    QProgressBar* bar() const { return m_bar; }
    QLabel* text() const { return m_text; }
    std::uint32_t total = 0;

private:
    QProgressBar* m_bar;
    QLabel* m_text;
};

// The welcome dialog: three caller texts and the box not to show the read-me again.
class CWelcomeDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWelcomeDlg(QWidget* parent = nullptr);
    // Texts 1251 to 1253; a null text leaves the template's (empty) text.
    void setTexts(const char* text1, const char* text2, const char* text3);
    QLabel* text(int id) const;
    QCheckBox* dontShow() const { return m_dontShow; }
    int m_bDontShow = 0;   // exchanged with the check box

    void load();
    void save();

private:
    QLabel* m_texts[3];
    QCheckBox* m_dontShow;
};

CAsmStatusDlg* asmStatusDlg();
CProgressDlg* progressDlg();

// The status operations behind the engine's services.
void asmStatusBegin();
void asmStatusSetFile(std::string_view name);
void asmStatusSetLine(unsigned line);
void asmStatusSetCounts(int errors, int warnings);
void asmStatusHide();

// Runs the welcome dialog; 1 when its box was ticked.
int runWelcomeDialog(const char* text1, const char* text2, const char* text3);

}  // namespace kvx

// Create the two modeless windows hidden (not in batch mode); destroy them at exit.
void Ide_Asm_Status_Create();
void Ide_Progress_Create();
void Ide_Status_Windows_Destroy();
// The Progress window of one long operation: total units, the texts (null: "0 %", "Progress").
void Ide_Progress_Begin(std::uint32_t total, const char* text, const char* caption);
// Moves the bar to done x 100 / total (done -1 keeps the bar and needs a text).
void Ide_Progress_Step(std::int64_t done, const char* text);
void Ide_Progress_End();
