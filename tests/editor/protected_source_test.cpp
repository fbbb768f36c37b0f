// Protected sources: saving behind the header, opening with and without a password, refusing
// wrong passwords and forged headers, never writing a protected name in plain text unasked.
#include "editor/protected_source.h"

#include "support/editor_fixture.h"

namespace {

// The services in the base fixture stand in for the user: inputs feeds the password prompts in
// order, answers feeds the message boxes, and prompts and messages record what was asked. An empty
// inputs queue acts as Cancel.
class ProtectedSourceTest : public kvxtest::EditorTest {
protected:
    // A document with two lines saved to name with the given new password (twice).
    std::string saveProtected(const std::string& name, const std::string& password,
                              std::uint32_t seed = 7)
    {
        CMEditDoc doc;
        doc.OnNewDocument();
        doc.lines[0]->text = "LABEL EQU 5";
        doc.lines.append("; end");
        // A fixed seed makes the header words repeatable; a test that wants different words for
        // the same key sets another seed.
        doc.scrSeedOverride = seed;
        services.inputs = {password, password};
        EXPECT_TRUE(doc.OnSaveDocument(file(name)));
        // Even an empty password gives a nonzero key, because 0 is the value an unprotected
        // document holds.
        EXPECT_NE(doc.protectionKey, 0u);
        return read(file(name));
    }
};

// Reads four bytes with the lowest first: k runs from 3 down to 0, so the bytes 04 FE 02 01 give
// 0x0102FE04. The cast to unsigned char keeps a byte above 7F from being sign-extended over the
// bytes already shifted in. The caller must make sure that at + 3 lies inside the string.
std::uint32_t wordAt(const std::string& b, std::size_t at)
{
    std::uint32_t w = 0;
    for (int k = 3; k >= 0; --k)
        w = w << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(k)]);
    return w;
}

TEST_F(ProtectedSourceTest, SavedFileHasTheHeaderAndOpensWithThePassword)
{
    const std::string bytes = saveProtected("p.SCR", "Secret");
    // An assertion rather than an expectation, since the wordAt calls below index the header
    // without a bounds check.
    ASSERT_GT(bytes.size(), kvx::kScrHeaderSize);
    EXPECT_EQ(wordAt(bytes, 0), kvx::kScrMagic);
    EXPECT_EQ(wordAt(bytes, 4), ~wordAt(bytes, 28));
    // The key is stored as two shares at offsets 8 and 12 whose exclusive or is the password hash,
    // so neither word alone equals a fixed value for a password.
    EXPECT_EQ(wordAt(bytes, 8) ^ wordAt(bytes, 12), Edit_Password_Hash("Secret"));
    EXPECT_EQ(bytes.find("LABEL"), std::string::npos);

    CMEditDoc doc;
    services.inputs = {"Secret"};
    ASSERT_TRUE(doc.OnOpenDocument(file("p.SCR")));
    EXPECT_EQ(texts(doc), (std::vector<std::string>{"LABEL EQU 5", "; end"}));
    EXPECT_EQ(services.prompts.back(), "Input your passwords");
    // Saving again keeps the key without asking and draws new header words.
    doc.scrSeedOverride = 99;
    const std::size_t asked = services.prompts.size();
    ASSERT_TRUE(doc.OnSaveDocument(file("p.SCR")));
    EXPECT_EQ(services.prompts.size(), asked);
    const std::string again = read(file("p.SCR"));
    // A new seed changes the shares, but their exclusive or must stay the same key; the reopening
    // below with the old password shows that it did.
    EXPECT_NE(again.substr(8, 40), bytes.substr(8, 40));
    CMEditDoc reread;
    services.inputs = {"Secret"};
    ASSERT_TRUE(reread.OnOpenDocument(file("p.SCR")));
    EXPECT_EQ(texts(reread), texts(doc));
}

TEST_F(ProtectedSourceTest, EmptyPasswordOpensWithoutPromptAndCaseFoldedConfirmationIsAccepted)
{
    saveProtected("e.scr", "");
    CMEditDoc open;
    // The hash of an empty password is kScrOpenKey, which opens without asking. The two prompts
    // counted below both come from saveProtected.
    ASSERT_TRUE(open.OnOpenDocument(file("e.scr")));
    EXPECT_EQ(services.prompts.size(), 2u);   // only the two new-password prompts

    CMEditDoc doc;
    doc.OnNewDocument();
    services.inputs = {"Mixed", "mIXED"};
    ASSERT_TRUE(doc.OnSaveDocument(file("m.SCR")));
    // The key comes from the first entry. This matters because the confirmation ignores case while
    // the hash does not: "mIXED" would give a different key and lock out the password typed first.
    EXPECT_EQ(doc.protectionKey, Edit_Password_Hash("Mixed"));
}

TEST_F(ProtectedSourceTest, UnequalConfirmationAsksAgain)
{
    CMEditDoc doc;
    doc.OnNewDocument();
    // The first pair differs, so one message appears and both prompts are repeated; the second
    // pair matches and its hash becomes the key.
    services.inputs = {"one", "two", "three", "three"};
    ASSERT_TRUE(doc.OnSaveDocument(file("u.SCR")));
    EXPECT_EQ(services.messages, std::vector<std::string>{"The passwords is not equal"});
    EXPECT_EQ(doc.protectionKey, Edit_Password_Hash("three"));
}

TEST_F(ProtectedSourceTest, WrongPasswordCancelAndForgedKeysRefuseToOpen)
{
    saveProtected("w.SCR", "right");
    // The zero bytes make the words at 8 and 12 equal, so their exclusive or is 0, the value that
    // means no protection. Accepting it would open the file as if it had a valid key.
    std::string forged = std::string("\x04\xfe\x02\x01", 4) + std::string(44, '\0') + "text";
    write("f.SCR", forged);   // shares A and B equal: key 0
    const struct {
        const char* name;
        std::deque<std::string> inputs;
    } cases[] = {{"w.SCR", {"wrong"}}, {"w.SCR", {}}, {"f.SCR", {}}};
    // The three cases are a wrong password, a cancelled prompt and a forged header. Each must end
    // in the same message, with the file on disk left as it was.
    for (const auto& c : cases) {
        services.messages.clear();
        services.inputs = c.inputs;
        CMEditDoc doc;
        const std::string before = read(file(c.name));
        EXPECT_FALSE(doc.OnOpenDocument(file(c.name)));
        EXPECT_EQ(services.messages,
                  std::vector<std::string>{"Can't open the security file '" + file(c.name) + "'"});
        EXPECT_EQ(read(file(c.name)), before);
    }
}

TEST_F(ProtectedSourceTest, ShortOrUnmarkedScrFilesOpenAsPlainText)
{
    // The first text begins with the marker bytes but is only 9 bytes long, too short for a
    // header; the second is longer but lacks the marker.
    const std::string cases[] = {std::string("\x04\xfe\x02\x01short", 9), "plain text\r\nline"};
    for (const std::string& bytes : cases) {
        write("s.SCR", bytes);
        CMEditDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(file("s.SCR")));
        EXPECT_EQ(doc.protectionKey, 0u);
        EXPECT_TRUE(services.prompts.empty());
    }
}

TEST_F(ProtectedSourceTest, NoPasswordAsksBeforeWritingPlainTextUnderTheProtectedName)
{
    const std::string original = saveProtected("k.SCR", "pw");
    write("plain.SCR", "was plain");
    CMEditDoc doc;
    // This document has no key, so saving it under a .SCR name has to ask for a new password
    // first.
    ASSERT_TRUE(doc.OnOpenDocument(file("plain.SCR")));
    // Cancel at the new-password prompt, then No: nothing is written.
    services.messages.clear();
    services.answers = {IDNO};
    // The target already holds another protected text, so a refusal has to leave those bytes
    // untouched as well as report failure.
    EXPECT_FALSE(doc.OnSaveDocument(file("k.SCR")));
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_NE(services.messages[0].find("Save the file as plain text ?"), std::string::npos);
    EXPECT_EQ(read(file("k.SCR")), original);
    // Yes writes the plain text, which opens later without a prompt.
    services.answers = {IDYES};
    EXPECT_TRUE(doc.OnSaveDocument(file("k.SCR")));
    EXPECT_EQ(read(file("k.SCR")), "was plain");
    // Save As under another extension removes the protection of a protected document.
    CMEditDoc prot;
    services.inputs = {"pw"};
    saveProtected("k2.SCR", "pw");
    // saveProtected used up its two entries, so the password is queued again for the opening
    // prompt.
    services.inputs = {"pw"};
    ASSERT_TRUE(prot.OnOpenDocument(file("k2.SCR")));
    ASSERT_TRUE(prot.OnSaveDocument(file("k2.asm")));
    EXPECT_EQ(prot.protectionKey, 0u);
    // Lines are joined with CR LF and nothing follows the last one, so the plain file ends right
    // after "; end".
    EXPECT_EQ(read(file("k2.asm")), "LABEL EQU 5\r\n; end");
}

TEST_F(ProtectedSourceTest, PasswordHashNeverGivesTheReservedKeys)
{
    EXPECT_EQ(Edit_Password_Hash(""), kvx::kScrOpenKey);
    // The last password consists of bytes above 7F, so the hash also meets values that are
    // negative where char is signed.
    for (const char* pw : {"a", "A", "ab", "ba", "password", "\xb1\xa1"}) {
        const std::uint32_t h = Edit_Password_Hash(pw);
        EXPECT_NE(h, 0u) << pw;
        EXPECT_NE(h, kvx::kScrOpenKey) << pw;
    }
    // Order and case must both count; a plain sum of the characters would give "ab" and "ba" the
    // same key.
    EXPECT_NE(Edit_Password_Hash("ab"), Edit_Password_Hash("ba"));
    EXPECT_NE(Edit_Password_Hash("a"), Edit_Password_Hash("A"));
}

}  // namespace
