// Archive streams: numbers, counted texts, class-tagged objects, whole-file load and save.
#include "platform/archive.h"

#include "platform/codepage.h"
#include "platform/file_io.h"
#include "platform/paths.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace kvx {
namespace {

// Counts one more level of objects inside objects for as long as it lives.
class NestingGuard {
public:
    // The limit is tested before the count goes up: when the constructor throws, the destructor
    // does not run, so the count stays balanced. Starting from 0, 256 nested objects pass and the
    // next one throws.
    explicit NestingGuard(int& depth) : depth(depth)
    {
        if (depth >= kMaxObjectNesting)
            throw ArchiveError("archive: objects nested too deeply");
        ++depth;
    }
    ~NestingGuard() { --depth; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    int& depth;
};

} // namespace

Archive::Archive() : mode(Mode::Store)
{
    loaded.emplace_back();   // index 0 is the null object
}

Archive::Archive(std::vector<std::uint8_t> bytes) : mode(Mode::Load), buf(std::move(bytes))
{
    // Slot 0 is taken here too, so the first class or object read gets index 1, as mapCount gives
    // it when storing.
    loaded.emplace_back();
}

void Archive::need(std::size_t n) const
{
    if (mode != Mode::Load)
        throw ArchiveError("archive: reading from a storing archive");
    // Comparing with what is left, not pos + n with the size, cannot overflow for a huge n. As pos
    // moves only after this test, remaining() never wraps below zero.
    if (n > remaining())
        throw ArchiveError("archive: the stream ends too early");
}

void Archive::writeBytes(const void* data, std::size_t n)
{
    if (mode != Mode::Store)
        throw ArchiveError("archive: writing to a loading archive");
    const auto* p = static_cast<const std::uint8_t*>(data);
    buf.insert(buf.end(), p, p + n);
}

void Archive::readBytes(void* data, std::size_t n)
{
    need(n);
    if (n > 0)
        std::memcpy(data, buf.data() + pos, n);
    pos += n;
}

void Archive::writeByte(std::uint8_t v)
{
    writeBytes(&v, 1);
}

void Archive::writeWord(std::uint16_t v)
{
    // Shifting the bytes out makes the result independent of the host's byte order: 0x1234 is
    // stored as 34 12.
    std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    writeBytes(b, 2);
}

void Archive::writeDword(std::uint32_t v)
{
    std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                         static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    writeBytes(b, 4);
}

void Archive::writeFloat(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    writeDword(bits);
}

void Archive::writeDouble(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    // Low half first, as readDouble expects: 1.0 has the bits 0x3FF0000000000000, stored as four
    // zero bytes and then 00 00 F0 3F.
    writeDword(static_cast<std::uint32_t>(bits));
    writeDword(static_cast<std::uint32_t>(bits >> 32));
}

std::uint8_t Archive::readByte()
{
    need(1);
    return buf[pos++];
}

std::uint16_t Archive::readWord()
{
    need(2);
    std::uint16_t v = static_cast<std::uint16_t>(buf[pos] | (buf[pos + 1] << 8));
    pos += 2;
    return v;
}

std::uint32_t Archive::readDword()
{
    need(4);
    // Each byte is made unsigned 32-bit before its shift; as a plain int, a top byte of 0x80 or
    // more would run into the sign bit.
    std::uint32_t v = static_cast<std::uint32_t>(buf[pos]) |
                      (static_cast<std::uint32_t>(buf[pos + 1]) << 8) |
                      (static_cast<std::uint32_t>(buf[pos + 2]) << 16) |
                      (static_cast<std::uint32_t>(buf[pos + 3]) << 24);
    pos += 4;
    return v;
}

float Archive::readFloat()
{
    std::uint32_t bits = readDword();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

double Archive::readDouble()
{
    // Read in a statement of its own because the operands of | have no fixed order of evaluation;
    // two reads in one expression could swap the halves.
    std::uint64_t low = readDword();
    std::uint64_t bits = low | (static_cast<std::uint64_t>(readDword()) << 32);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// 254 bytes get the prefix FE, 300 bytes FF 2C 01, and 65534 bytes FF FF FF FE FF 00 00. Lengths
// 0xFFFE and 0xFFFF need the 32-bit form because readString takes those two words as markers.
void Archive::writeString(std::string_view s)
{
    if (s.size() < 0xFF) {
        writeByte(static_cast<std::uint8_t>(s.size()));
    } else if (s.size() < 0xFFFE) {
        writeByte(0xFF);
        writeWord(static_cast<std::uint16_t>(s.size()));
    } else {
        if (s.size() > 0xFFFFFFFEu)
            throw ArchiveError("archive: text too long to store");
        writeByte(0xFF);
        writeWord(0xFFFF);
        writeDword(static_cast<std::uint32_t>(s.size()));
    }
    writeBytes(s.data(), s.size());
}

std::string Archive::readString()
{
    bool wide = false;
    std::uint32_t len = readByte();
    if (len == 0xFF) {
        len = readWord();
        if (len == 0xFFFE) {
            // A text of 16-bit characters; its own length prefix follows.
            wide = true;
            len = readByte();
            if (len == 0xFF) {
                len = readWord();
                if (len == 0xFFFF)
                    len = readDword();
                else if (len == 0xFFFE)
                    throw ArchiveError("archive: bad text length");
            }
        } else if (len == 0xFFFF) {
            len = readDword();
        }
    }
    std::size_t bytes = wide ? static_cast<std::size_t>(len) * 2 : len;
    // Checked before a string is allocated, so a false length throws instead of asking for a huge
    // block of memory.
    need(bytes);
    if (!wide) {
        std::string s(reinterpret_cast<const char*>(buf.data() + pos), bytes);
        pos += bytes;
        return s;
    }
    std::u16string units(len, u'\0');
    for (std::uint32_t i = 0; i < len; ++i)
        units[i] = static_cast<char16_t>(buf[pos + 2 * i] | (buf[pos + 2 * i + 1] << 8));
    pos += bytes;
    return utf16ToCodePage(units, systemCodePage());
}

void Archive::writeCount(std::size_t n)
{
    // 65534 is stored as FE FF; 65535 equals the escape word and so becomes FF FF FF FF 00 00.
    if (n < 0xFFFF) {
        writeWord(static_cast<std::uint16_t>(n));
    } else {
        if (n > 0xFFFFFFFFu)
            throw ArchiveError("archive: count too large to store");
        writeWord(0xFFFF);
        writeDword(static_cast<std::uint32_t>(n));
    }
}

std::size_t Archive::readCount()
{
    std::size_t n = readWord();
    if (n == 0xFFFF)
        n = readDword();
    if (n > remaining())
        throw ArchiveError("archive: element count beyond the end of the stream");
    return n;
}

void Archive::addClass(const ArchiveClass& cls)
{
    for (ArchiveClass& known : classes)
        if (known.name == cls.name) {
            // Overwritten in place, because slots in loaded may already point at this entry. Names
            // stay unique, so a lookup by name finds at most one class.
            known = cls;
            return;
        }
    classes.push_back(cls);
}

// Indices follow the order of first writing, and readObject must fill its slots in the same order.
// With two objects of a new class, the class gets 1 and the first object 2; the second object
// writes 0x8001 and gets 3. Writing the first object again gives just 0x0002.
void Archive::writeObject(const Serializable* ob)
{
    if (ob == nullptr) {
        writeWord(kNullTag);
        return;
    }
    // Objects are recognised by address, so one that was written must stay alive until storing
    // ends; another object created at its address would be stored as a reference to the old one.
    for (std::size_t i = 0; i < storedKeys.size(); ++i) {
        if (storedKeys[i] != ob)
            continue;
        std::uint32_t index = storedIndex[i];
        // 0x7FFF is the escape and higher words carry the class bit, so a direct index ends at
        // 0x7FFE.
        if (index < kBigObjectTag) {
            writeWord(static_cast<std::uint16_t>(index));
        } else {
            writeWord(kBigObjectTag);
            writeDword(index);
        }
        return;
    }
    const ArchiveClass* cls = ob->archiveClass();
    if (cls == nullptr || cls->name.empty() || cls->name.size() > kMaxClassName)
        throw ArchiveError("archive: object without a storable class");

    // Classes are keyed by name; their index lives beside the objects' in the same sequence.
    std::uint32_t classIndex = 0;
    // The three vectors must grow together, as one position describes one entry. A classIndex of 0
    // can mean "not found" because index 0 belongs to the null object.
    for (std::size_t i = 0; i < storedKeys.size(); ++i)
        if (storedKeys[i] == nullptr && classNames[i] == cls->name)
            classIndex = storedIndex[i];
    if (classIndex != 0) {
        if (classIndex < kBigObjectTag) {
            writeWord(static_cast<std::uint16_t>(kClassTag | classIndex));
        } else {
            writeWord(kBigObjectTag);
            writeDword(kBigClassTag | classIndex);
        }
    } else {
        writeWord(kNewClassTag);
        writeWord(cls->schema);
        writeWord(static_cast<std::uint16_t>(cls->name.size()));
        writeBytes(cls->name.data(), cls->name.size());
        storedKeys.push_back(nullptr);
        classNames.emplace_back(cls->name);
        storedIndex.push_back(mapCount++);
    }
    // Registered before Serialize runs, so a cycle back to this object writes its index instead of
    // recursing.
    storedKeys.push_back(ob);
    classNames.emplace_back();
    storedIndex.push_back(mapCount++);
    NestingGuard level(nesting);
    const_cast<Serializable*>(ob)->Serialize(*this);
}

const ArchiveClass* Archive::readClassRef(std::uint32_t index)
{
    // A slot that holds an object has a null cls, so a class tag pointing at an object is refused
    // like one past the end.
    if (index == 0 || index >= loaded.size() || loaded[index].cls == nullptr)
        throw ArchiveError("archive: bad class reference");
    return loaded[index].cls;
}

std::shared_ptr<Serializable> Archive::readObject(const ArchiveClass* expected)
{
    if (expected != nullptr)
        addClass(*expected);
    std::uint16_t tag = readWord();
    const ArchiveClass* cls = nullptr;
    // Tested first because 0xFFFF also has the 0x8000 bit and would otherwise pass for a class
    // reference.
    if (tag == kNewClassTag) {
        std::uint16_t schema = readWord();
        std::uint16_t len = readWord();
        if (len == 0 || len > kMaxClassName)
            throw ArchiveError("archive: bad class name length");
        need(len);
        std::string name(reinterpret_cast<const char*>(buf.data() + pos), len);
        pos += len;
        for (const ArchiveClass& known : classes)
            if (known.name == name)
                cls = &known;
        if (cls == nullptr)
            throw ArchiveError("archive: unknown class " + name);
        if (cls->schema != schema)
            throw ArchiveError("archive: class " + name + " has schema " +
                               std::to_string(schema) + ", expected " +
                               std::to_string(cls->schema));
        // Takes the index writeObject gave the class. The pointer stays good while classes grows,
        // since push_back on a deque does not move its elements.
        loaded.push_back(LoadedSlot{cls, nullptr});
    } else {
        std::uint32_t index = tag;
        bool isClass = (tag & kClassTag) != 0;
        if (tag == kBigObjectTag) {
            std::uint32_t big = readDword();
            isClass = (big & kBigClassTag) != 0;
            index = big & ~kBigClassTag;
        } else if (isClass) {
            index = tag & ~kClassTag;
        }
        if (isClass) {
            cls = readClassRef(index);
        } else {
            // An index of 0 sent in the 32-bit form also ends here and reads as null.
            if (index == kNullTag)
                return nullptr;
            if (index >= loaded.size() || loaded[index].ob == nullptr)
                throw ArchiveError("archive: bad object reference");
            if (expected != nullptr && loaded[index].objectClass != nullptr &&
                loaded[index].objectClass->name != expected->name)
                throw ArchiveError("archive: object of an unexpected class");
            return loaded[index].ob;
        }
    }
    // The names must be equal: an object of a derived class with its own name is not accepted
    // where the base is expected.
    if (expected != nullptr && cls->name != expected->name)
        throw ArchiveError("archive: object of class " + std::string(cls->name) +
                           " where " + std::string(expected->name) + " was expected");
    if (!cls->create)
        throw ArchiveError("archive: class " + std::string(cls->name) + " cannot be created");
    std::shared_ptr<Serializable> ob(cls->create());
    if (ob == nullptr)
        throw ArchiveError("archive: class " + std::string(cls->name) + " was not created");
    // Registered before it reads itself, so that it may refer to itself.
    loaded.push_back(LoadedSlot{nullptr, ob, cls});
    NestingGuard level(nesting);
    // A reference back to this object, met while it reads itself, yields a pointer to a half-read
    // object. Serialize may keep such a pointer but should not rely on its fields yet.
    ob->Serialize(*this);
    return ob;
}

namespace {

std::vector<std::uint8_t> archiveBytes(const std::string& path)
{
    std::vector<char> bytes;
    const ReadResult result = readFileInto(path, bytes, kMaxArchiveFile);
    if (result == ReadResult::TooLarge)
        throw ArchiveError("archive: " + path + " is too large");
    if (result != ReadResult::Read)
        throw ArchiveError("archive: cannot read " + path);
    if (bytes.empty())
        throw ArchiveError("archive: " + path + " is empty");
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

} // namespace

void loadArchiveFile(std::string_view path, Serializable& object,
                     const std::vector<const ArchiveClass*>& classes)
{
    Archive ar(archiveBytes(resolvePath(path)));
    // The classes must be known before Serialize starts, as readObject looks names up while it
    // reads.
    for (const ArchiveClass* cls : classes)
        if (cls != nullptr)
            ar.addClass(*cls);
    object.Serialize(ar);
}

void saveArchiveFile(std::string_view path, Serializable& object)
{
    Archive ar;
    // The whole stream is built in memory first; an exception here leaves before replaceFile is
    // called, so the target is untouched.
    object.Serialize(ar);
    const std::vector<std::uint8_t>& bytes = ar.bytes();

    std::string target = resolvePath(path);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const ReplaceResult result = replaceFile(target, text);
    if (result == ReplaceResult::NoTemporary)
        throw ArchiveError("archive: cannot create " + target);
    if (result != ReplaceResult::Replaced)
        throw ArchiveError("archive: cannot write " + target);
}

} // namespace kvx
