// Persistent records shared by the archive tests: a record with texts and numbers, a list of
// them, a sample list and its stored bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive.h"

namespace kvx::test {

using Bytes = std::vector<std::uint8_t>;

// A record of the shape the program's persistent objects have: texts and 32-bit numbers.
class TestRecord : public kvx::Serializable {
public:
    std::string name;
    std::int32_t size = 0;
    std::uint16_t flags = 0;

    static const kvx::ArchiveClass kClass;
    const kvx::ArchiveClass* archiveClass() const override { return &kClass; }
    void Serialize(kvx::Archive& ar) override
    {
        if (ar.isStoring())
            ar << name << size << flags;
        else
            ar >> name >> size >> flags;
    }
};

const kvx::ArchiveClass TestRecord::kClass{"TEST_REC", 2,
                                           [] { return std::make_unique<TestRecord>(); }};

// A list of records stored as a count and tagged objects.
class TestList : public kvx::Serializable {
public:
    std::vector<std::shared_ptr<TestRecord>> items;
    void Serialize(kvx::Archive& ar) override
    {
        if (ar.isStoring()) {
            ar.writeCount(items.size());
            for (const auto& it : items)
                ar.writeObject(it.get());
            return;
        }
        std::size_t n = ar.readCount();
        items.clear();
        for (std::size_t i = 0; i < n; ++i) {
            auto ob = std::dynamic_pointer_cast<TestRecord>(ar.readObject(&TestRecord::kClass));
            if (ob == nullptr)
                throw kvx::ArchiveError("not a record");
            items.push_back(ob);
        }
    }
};

TestList sampleList()
{
    TestList list;
    for (int i = 0; i < 3; ++i) {
        auto r = std::make_shared<TestRecord>();
        r->name = "CHIP" + std::to_string(i);
        r->size = 1024 * (i + 1);
        r->flags = static_cast<std::uint16_t>(0xA000 + i);
        list.items.push_back(r);
    }
    return list;
}

Bytes store(kvx::Serializable& ob)
{
    kvx::Archive ar;
    ob.Serialize(ar);
    return ar.bytes();
}

}  // namespace kvx::test
