// Archive streams of persistent objects: class tags, little-endian numbers, counted texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

// Every failure of an archive (short stream, bad tag, unknown class, wrong schema, over-long
// length, unreadable or unwritable file) throws this.
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Archive;
class Serializable;

// The identity of a persistent class as the stream stores it: its name and schema number, and
// how to make an empty object of it when a stream names it.
struct ArchiveClass {
    std::string_view name;
    std::uint16_t schema = 0;
    std::function<std::unique_ptr<Serializable>()> create;
};

// Base of every object that reads and writes itself through an archive.
class Serializable {
public:
    virtual ~Serializable() = default;
    virtual void Serialize(Archive& ar) = 0;
    // The class identity written in front of the object by Archive::writeObject; objects that
    // are only ever serialised directly (never through writeObject) may keep the default.
    virtual const ArchiveClass* archiveClass() const { return nullptr; }
};

// The stream tags.
inline constexpr std::uint16_t kNullTag = 0x0000;
inline constexpr std::uint16_t kNewClassTag = 0xFFFF;
inline constexpr std::uint16_t kClassTag = 0x8000;
inline constexpr std::uint16_t kBigObjectTag = 0x7FFF;
inline constexpr std::uint32_t kBigClassTag = 0x80000000u;
// Longest class name a stream may carry.
inline constexpr std::size_t kMaxClassName = 63;
// Deepest nesting of objects that read further objects while they read themselves; a stream
// that nests deeper is refused rather than allowed to exhaust the stack.
inline constexpr int kMaxObjectNesting = 256;

// One archive in memory: a loading archive reads a byte buffer, a storing archive fills one.
// Files are read whole before loading and written whole after storing (loadArchiveFile,
// saveArchiveFile), so a failed store never leaves a half-written file.
class Archive {
public:
    enum class Mode { Load, Store };

    // A storing archive.
    Archive();
    // A loading archive over the given bytes.
    explicit Archive(std::vector<std::uint8_t> bytes);

    bool isLoading() const { return mode == Mode::Load; }
    bool isStoring() const { return mode == Mode::Store; }

    // The bytes stored so far (storing) or the whole input (loading).
    const std::vector<std::uint8_t>& bytes() const { return buf; }
    // Loading: the read position and the bytes left after it.
    std::size_t position() const { return pos; }
    std::size_t remaining() const { return buf.size() - pos; }

    // Numbers, little-endian.
    void writeByte(std::uint8_t v);
    void writeWord(std::uint16_t v);
    void writeDword(std::uint32_t v);
    void writeInt(std::int32_t v) { writeDword(static_cast<std::uint32_t>(v)); }
    void writeFloat(float v);
    void writeDouble(double v);
    void writeBytes(const void* data, std::size_t n);
    std::uint8_t readByte();
    std::uint16_t readWord();
    std::uint32_t readDword();
    std::int32_t readInt() { return static_cast<std::int32_t>(readDword()); }
    float readFloat();
    double readDouble();
    void readBytes(void* data, std::size_t n);

    // Counted text: length below 0xFF as one byte; else 0xFF and a 16-bit length below
    // 0xFFFE; else 0xFF, 0xFFFF and a 32-bit length. Reading also accepts 0xFF 0xFFFE, which
    // announces a text of 16-bit characters with its own length prefix; it is converted to the
    // system code page. A length beyond the bytes left is an error.
    void writeString(std::string_view s);
    std::string readString();

    // Element count of a collection: 16-bit, or 0xFFFF and a 32-bit count. Reading bounds the
    // count by the bytes left (every element takes at least one byte).
    void writeCount(std::size_t n);
    std::size_t readCount();

    // An object with its class tag: the first object of a class writes 0xFFFF, the schema, the
    // class name's 16-bit length and its bytes; later objects of that class write 0x8000 | the
    // index the class received (classes and objects share one running index from 1); an object
    // written again writes its own index; none writes 0. Objects nested deeper than
    // kMaxObjectNesting are refused in both directions.
    void writeObject(const Serializable* ob);
    // Reads an object written by writeObject; the class must be one of those made known with
    // addClass (or given here) and its schema must match. Returns null for the null tag. An
    // object stored twice comes back as the same shared object. A stream whose objects nest
    // deeper than kMaxObjectNesting is an error.
    std::shared_ptr<Serializable> readObject(const ArchiveClass* expected = nullptr);
    // Makes a class known to readObject.
    void addClass(const ArchiveClass& cls);

    // Stream operators for the usual field types.
    Archive& operator<<(std::uint8_t v) { writeByte(v); return *this; }
    Archive& operator<<(std::uint16_t v) { writeWord(v); return *this; }
    Archive& operator<<(std::int16_t v) { writeWord(static_cast<std::uint16_t>(v)); return *this; }
    Archive& operator<<(std::uint32_t v) { writeDword(v); return *this; }
    Archive& operator<<(std::int32_t v) { writeInt(v); return *this; }
    Archive& operator<<(float v) { writeFloat(v); return *this; }
    Archive& operator<<(double v) { writeDouble(v); return *this; }
    Archive& operator<<(const std::string& v) { writeString(v); return *this; }
    Archive& operator>>(std::uint8_t& v) { v = readByte(); return *this; }
    Archive& operator>>(std::uint16_t& v) { v = readWord(); return *this; }
    Archive& operator>>(std::int16_t& v) { v = static_cast<std::int16_t>(readWord()); return *this; }
    Archive& operator>>(std::uint32_t& v) { v = readDword(); return *this; }
    Archive& operator>>(std::int32_t& v) { v = readInt(); return *this; }
    Archive& operator>>(float& v) { v = readFloat(); return *this; }
    Archive& operator>>(double& v) { v = readDouble(); return *this; }
    Archive& operator>>(std::string& v) { v = readString(); return *this; }

private:
    void need(std::size_t n) const;
    const ArchiveClass* readClassRef(std::uint32_t index);

    Mode mode;
    std::vector<std::uint8_t> buf;
    std::size_t pos = 0;
    std::uint32_t mapCount = 1;
    int nesting = 0;   // objects being read (or written) inside one another
    // Storing: what received which index (a null key is a class, named in classNames).
    std::vector<const void*> storedKeys;
    std::vector<std::string> classNames;
    std::vector<std::uint32_t> storedIndex;
    // Loading: what each index stands for (slot 0 is the null object).
    struct LoadedSlot {
        const ArchiveClass* cls = nullptr;          // set for a class
        std::shared_ptr<Serializable> ob;           // set for an object
        const ArchiveClass* objectClass = nullptr;  // the object's class
    };
    std::vector<LoadedSlot> loaded;
    std::deque<ArchiveClass> classes;   // stable addresses: slots point into it
};

// Largest archive file the loader reads.
inline constexpr std::size_t kMaxArchiveFile = 64u * 1024 * 1024;

// Reads the (resolved) file whole and lets the object read itself from it. An empty file, a
// file that cannot be opened or read, one larger than kMaxArchiveFile, and every stream error
// throw ArchiveError. Classes the object's reader must create are given in classes.
void loadArchiveFile(std::string_view path, Serializable& object,
                     const std::vector<const ArchiveClass*>& classes = {});

// Lets the object write itself and writes the bytes to the file through a temporary file in the
// same folder, renamed over the target only when every byte was written. Throws ArchiveError.
void saveArchiveFile(std::string_view path, Serializable& object);

} // namespace kvx
