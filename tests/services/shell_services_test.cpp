// Shell services: batch defaults, installed services, the input box loop, file prompts.
#include "services/shell_services.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Each test starts with no services and default globals. The services are dropped again afterwards
// because the installed lambdas capture locals of the test body by reference and would dangle once
// it returns.
class ServicesTest : public testing::Test {
protected:
    void SetUp() override
    {
        Ide_Reset_Services();
        Ide_Reset_Shell_Globals();
    }
    void TearDown() override { Ide_Reset_Services(); }
};

// The name becomes the suffix of the generated test name, so it must be unique in the table and
// made of letters and digits.
struct ButtonCase {
    const char* name;
    unsigned type;
    int answer;
};

// Each row pairs a style with the button it preselects. MB_YESNOCANCEL | MB_DEFBUTTON3 picks the
// third of Yes, No, Cancel, so IDCANCEL is expected, and with no MB_DEFBUTTON flag the first
// button is the answer. Icon bits are mixed in to show that they do not change the choice.
const ButtonCase kButtonCases[] = {
    {"Ok", MB_OK | MB_ICONQUESTION, IDOK},
    {"OkCancel", MB_OKCANCEL | MB_ICONWARNING, IDOK},
    {"OkCancelSecond", MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
    {"YesNo", MB_YESNO | MB_ICONQUESTION, IDYES},
    {"YesNoSecond", MB_YESNO | MB_DEFBUTTON2, IDNO},
    {"YesNoCancel", MB_YESNOCANCEL, IDYES},
    {"YesNoCancelThird", MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
    {"RetryCancel", MB_RETRYCANCEL | MB_ICONQUESTION, IDRETRY},
    {"AbortRetryIgnoreSecond", MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
};

class DefaultButtons : public ServicesTest, public testing::WithParamInterface<ButtonCase> {};

// No message box is installed here, so the answer must come from the style alone, and the question
// goes to stderr for whoever reads the batch log.
TEST_P(DefaultButtons, BatchAnswersAtOnceAndPrints)
{
    testing::internal::CaptureStderr();
    int answer = Ide_Message_Box("Overwrite the file ?", GetParam().type);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, GetParam().answer);
    // rfind with position 0 can match only at the start, so this is a prefix check: whatever is
    // printed after the question is left open.
    EXPECT_EQ(printed.rfind("Overwrite the file ?", 0), 0u) << printed;
}

INSTANTIATE_TEST_SUITE_P(Services, DefaultButtons, testing::ValuesIn(kButtonCases),
                         [](const testing::TestParamInfo<ButtonCase>& i) {
                             return i.param.name;
                         });

TEST_F(ServicesTest, InstalledMessageBoxGetsTitleTextAndStyle)
{
    std::string title, text;
    unsigned type = 0;
    IDE_SERVICES s;
    // The values are copied into strings because a string_view is valid only as long as the text
    // it points to, and the checks run after the call has returned.
    s.messageBox = [&](std::string_view t, std::string_view m, unsigned ty) {
        title = t;
        text = m;
        type = ty;
        return IDNO;
    };
    Ide_Install_Services(s);
    g_Version = "KVXASM";
    // The title is built from g_Version, so it has to be set again after the version changes for
    // the box to show KVXASM.
    Ide_Set_Msg_Box_Title();
    EXPECT_EQ(Ide_Message_Box("Save changes ?", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(title, "Tarvo Developer Studio [KVXASM]");
    EXPECT_EQ(text, "Save changes ?");
    EXPECT_EQ(type, MB_YESNO | MB_ICONQUESTION);

    // The help variant adds its own ending to the message and passes a fixed style. The lambda
    // still answers IDNO here, which plays no part in the checks.
    Ide_Message_Box_Help("The version are not equal");
    EXPECT_EQ(text, "The version are not equal, please contact Tarvo for HELP !!!");
    EXPECT_EQ(type, MB_OK | MB_ICONQUESTION);
}

// An empty answer that was confirmed is refused and asked again, while a cancel ends the loop at
// once. The queue gives two empty answers and then 0x378, so the first call takes three rounds.
TEST_F(ServicesTest, InputBoxAsksAgainWhileEmptyAndKeepsTextOnCancel)
{
    std::vector<std::string> answers = {"", "", "0x378"};
    int calls = 0;
    std::vector<std::string> offered;
    std::vector<int> modes;
    IDE_SERVICES s;
    s.inputBox = [&](std::string_view, std::string& text, int mode) {
        modes.push_back(mode);
        offered.push_back(text);
        // With the three answers used up, the box returns 0 for cancel and leaves the text alone.
        // The later Password call relies on this.
        if (calls >= static_cast<int>(answers.size()))
            return 0;
        // The counter moves only on an answered round, so it stays at 3 when the box is called a
        // fourth time and cancels.
        text = answers[static_cast<std::size_t>(calls++)];
        return 1;
    };
    Ide_Install_Services(s);
    std::string value = "0x278";
    EXPECT_EQ(Ide_Input_Box("Add Print Port", value, 1, 1), 1);
    EXPECT_EQ(value, "0x378");
    EXPECT_EQ(calls, 3);
    // Every round starts again from the caller's value.
    EXPECT_EQ(offered, (std::vector<std::string>{"0x278", "0x278", "0x278"}));
    EXPECT_EQ(modes, (std::vector<int>{1, 1, 1}));
    // The prompt is also left in a global, which still holds the text of this call when the loop
    // ends.
    EXPECT_EQ(g_InputBoxPrompt, "Add Print Port");

    std::string kept = "keep";
    EXPECT_EQ(Ide_Input_Box("Password", kept, 0, 0), 0);
    EXPECT_EQ(kept, "keep");
}

// With no services installed nobody can answer, so each prompt reports cancel and leaves the
// caller's string as it was. The first two report it as 0, the file dialog as IDCANCEL.
TEST_F(ServicesTest, BatchInputBoxAndFilePromptsCancel)
{
    std::string text = "abc", path = "/x/y.asm";
    // The capture only keeps the prompt out of the test log; its text is not checked.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Ide_Input_Box("Password", text, 0, 0), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(Ide_Prompt_File_Name(162, path, 1), 0);
    EXPECT_EQ(Ide_File_Dialog("Open .KVX file", nullptr, nullptr, path, "KVX File (*.kvx)|*.kvx||"),
              IDCANCEL);
    EXPECT_EQ(path, "/x/y.asm");
}

// The last argument decides whether the chosen file must exist. With 1, the missing file gives a
// message, a result of 0 and the old path; with 0, the same choice is accepted and stored.
TEST_F(ServicesTest, PromptForAMissingFileSaysSo)
{
    std::vector<std::string> shown;
    IDE_SERVICES s;
    s.promptFileName = [](int id, std::string& path, int) {
        EXPECT_EQ(id, 356);
        path = "/no/such/file.bin";
        return 1;
    };
    s.messageBox = [&](std::string_view, std::string_view text, unsigned) {
        shown.emplace_back(text);
        return IDOK;
    };
    Ide_Install_Services(s);
    std::string path = "start.bin";
    EXPECT_EQ(Ide_Prompt_File_Name(356, path, 1), 0);
    EXPECT_EQ(path, "start.bin");
    // An assertion that stops the test, because the next line indexes the first element.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "The file not exist !!!");
    // Saving under a new name needs no existing file.
    EXPECT_EQ(Ide_Prompt_File_Name(356, path, 0), 1);
    EXPECT_EQ(path, "/no/such/file.bin");
}

// The fake dialog writes its path whatever button it reports, so the unchanged path after IDCANCEL
// shows that the caller's string is updated only for IDOK.
TEST_F(ServicesTest, FileDialogStoresThePathOnlyOnOk)
{
    // Captured by reference, so changing it alters the dialog's answer without installing the
    // services again.
    int result = IDOK;
    IDE_SERVICES s;
    s.fileDialog = [&](const char*, const char* ok, const char* cancel, std::string& path,
                       std::string_view) {
        EXPECT_STREQ(ok, "Open");
        EXPECT_STREQ(cancel, "New");
        path = "/chosen.lcd";
        return result;
    };
    Ide_Install_Services(s);
    std::string path = "/start.lcd";
    result = IDCANCEL;
    EXPECT_EQ(Ide_File_Dialog("LCD", "Open", "New", path, "LCD (*.lcd)|*.lcd||"), IDCANCEL);
    EXPECT_EQ(path, "/start.lcd");
    result = IDOK;
    EXPECT_EQ(Ide_File_Dialog("LCD", "Open", "New", path, "LCD (*.lcd)|*.lcd||"), IDOK);
    EXPECT_EQ(path, "/chosen.lcd");
}

// Hiding the window asks the build to stop only when the build runs on its own thread. The first
// hide, with g_ThreadedBuild still 0, leaves g_CancelBuild at 0; the second sets it to 1. Both
// reach the installed window, hence two hides.
TEST_F(ServicesTest, StatusHideStopsAThreadedBuildOnly)
{
    int hides = 0;
    IDE_SERVICES s;
    s.asmStatusHide = [&] { ++hides; };
    Ide_Install_Services(s);
    g_BuildRunning = 1;
    Ide_Asm_Status_Hide();
    EXPECT_EQ(g_CancelBuild.load(), 0);
    g_ThreadedBuild = 1;
    Ide_Asm_Status_Hide();
    EXPECT_EQ(g_CancelBuild.load(), 1);
    EXPECT_EQ(hides, 2);
}

TEST_F(ServicesTest, StatusCallsReachTheInstalledWindow)
{
    std::vector<std::string> seen;
    IDE_SERVICES s;
    s.asmStatusBegin = [&] { seen.push_back("begin"); };
    s.asmStatusSetFile = [&](std::string_view f) { seen.push_back("file " + std::string(f)); };
    s.asmStatusSetLine = [&](unsigned l) { seen.push_back("line " + std::to_string(l)); };
    s.asmStatusSetCounts = [&](int e, int w) {
        seen.push_back("counts " + std::to_string(e) + "/" + std::to_string(w));
    };
    // A null text is a request to activate the pane rather than to append. It is mapped to a word
    // here because building a std::string from a null pointer is undefined.
    s.output2Append = [&](const char* t) { seen.push_back(t ? t : "activate"); };
    Ide_Install_Services(s);
    Ide_Asm_Status_Begin();
    Ide_Asm_Status_Set_File("MAIN.ASM");
    Ide_Asm_Status_Set_Line(500);
    Ide_Asm_Status_Set_Counts(2, 1);
    Ide_Output2_Append("A=12");
    Ide_Output2_Append(nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"begin", "file MAIN.ASM", "line 500", "counts 2/1",
                                              "A=12", "activate"}));
}

// Without an installed view the call returns null and reports on stderr. The whole text is
// compared, including the newline at the end.
TEST_F(ServicesTest, BatchHasNoAssemblerView)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(Ide_Open_Asm_View("/x/MAIN.ASM"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't view the select file !!\n");
}

// Each global is first moved away from its default, so that the checks can fail. Note that
// g_InteractiveChipSelect defaults to 1, unlike the other flags here, which is why it is set to 0.
TEST_F(ServicesTest, ResetRestoresTheGlobals)
{
    g_MainPath = "/p/main.asm";
    g_ProjectOpen = 1;
    g_CancelBuild = 1;
    g_InteractiveChipSelect = 0;
    g_LinkFiles.push_back("/p/a.asm");
    Ide_Reset_Shell_Globals();
    EXPECT_EQ(g_MainPath, "");
    EXPECT_EQ(g_ProjectOpen, 0);
    EXPECT_EQ(g_CancelBuild.load(), 0);
    EXPECT_EQ(g_InteractiveChipSelect, 1);
    EXPECT_TRUE(g_LinkFiles.empty());
    EXPECT_EQ(g_Version, "031126");
    // The title is derived from the version, so the reset has to bring both back in step.
    EXPECT_EQ(g_MsgBoxTitle, "Tarvo Developer Studio [031126]");
}

} // namespace
