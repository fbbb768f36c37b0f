// Keys pressed in the source view during a run reach the pin stimulus's key ring with the flags
// and modifiers of their messages: press and release, Shift and Ctrl apart, a digit typed with
// Shift, the windowing system's repeats dropped, and keys the stimulus does not name left to
// the editor.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <cstdint>
#include <string>
#include <vector>

#include "services/debugger_services.h"
#include "sim/pin_stimulus.h"
#include "sim/run_record.h"
#include "support/editor_view_fixture.h"
#include "support/qt_app.h"

namespace {

// The ring's events as (code, down) pairs, oldest first, each taken off the ring.
struct RingEvent {
    int code;
    bool down;
    bool operator==(const RingEvent&) const = default;
};

std::vector<RingEvent> takeRing()
{
    std::vector<RingEvent> events;
    for (int i = 0; i < kKeyRingSize; ++i) {
        const std::uint32_t e = g_KeyRing.entries[i].exchange(0);
        if ((e & kKeyEventFlag) != 0)
            events.push_back({static_cast<int>(e & 0xFFFF), (e & kKeyEventDown) != 0});
    }
    g_KeyRing.writeIndex = 0;
    g_KeyRing.readIndex = 0;
    return events;
}

class AsmViewKeys : public kvxtest::EditorViewTest {
protected:
    void SetUp() override
    {
        EditorViewTest::SetUp();
        kvx::resetPinStimulus();
        Sim_Parse_Pin_File(write("MAIN.PIN", "P01 PL A\nP02 PH SHIFT+A\nP03 PL CTRL+B\n"
                                             "P04 PH SHIFT+1\nP05 PL 7\n"));
        ASSERT_NE(g_PinStimKeyState, 0) << "the stimulus must load";
        ASSERT_NO_FATAL_FAILURE(openView(" NOP\r\n", "MAIN.ASM", 300, 200));
        g_RunBusy = 1;
        g_SimRunCounter = 3;   // a run in progress
    }
    void TearDown() override
    {
        g_RunBusy = 0;
        g_SimRunCounter = 0;
        kvx::resetPinStimulus();
        EditorViewTest::TearDown();
    }

    void send(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString& text,
              bool repeat = false)
    {
        QKeyEvent e(type, key, modifiers, text, repeat);
        QApplication::sendEvent(view.get(), &e);
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
    {
        send(QEvent::KeyPress, key, modifiers, text);
    }
    void release(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                 const QString& text = {})
    {
        send(QEvent::KeyRelease, key, modifiers, text);
    }
};

struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
    int code;   // the stimulus's code of the key
};

const KeyCase kKeyCases[] = {
    {"Letter", Qt::Key_A, Qt::NoModifier, "a", 'A'},
    {"ShiftedLetter", Qt::Key_A, Qt::ShiftModifier, "A", 'A' + 48},
    {"ControlLetter", Qt::Key_B, Qt::ControlModifier, "\x02", 'B' + 96},
    {"ShiftedDigitComesAsItsSymbol", Qt::Key_Exclam, Qt::ShiftModifier, "!", '1' + 48},
    {"Digit", Qt::Key_7, Qt::NoModifier, "7", '7'},
};

TEST_F(AsmViewKeys, PressAndReleaseReachTheRingWithTheirCodes)
{
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.name);
        press(c.key, c.modifiers, c.text);
        release(c.key, c.modifiers, c.text);
        EXPECT_EQ(takeRing(), (std::vector<RingEvent>{{c.code, true}, {c.code, false}}));
    }
    EXPECT_FALSE(doc->isModified()) << "keys the stimulus took are not typed";
}

// The windowing system repeats a held key as release and press pairs marked as repeats: the
// key stays held, so the ring sees one press and, at the end, one release.
TEST_F(AsmViewKeys, RepeatsOfAHeldKeyAreDropped)
{
    press(Qt::Key_A, Qt::NoModifier, "a");
    for (int i = 0; i < 3; ++i) {
        send(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a", true);
        send(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a", true);
    }
    release(Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_EQ(takeRing(), (std::vector<RingEvent>{{'A', true}, {'A', false}}));
}

// A key the stimulus does not name is not taken; outside a run every key is the editor's.
TEST_F(AsmViewKeys, OtherKeysAndKeysOutsideARunAreNotTaken)
{
    press(Qt::Key_C, Qt::NoModifier, "c");
    EXPECT_TRUE(takeRing().empty());
    g_RunBusy = 0;
    g_SimRunCounter = 2;
    press(Qt::Key_A, Qt::NoModifier, "a");
    release(Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_TRUE(takeRing().empty());
    EXPECT_TRUE(doc->isModified()) << "typed into the source";
}

}  // namespace
