// The recent-files and recent-projects lists kept in KVXASM.IN2 [RECENT_FILE].
#pragma once

#include <string>
#include <vector>

namespace kvx {

class CIdeRecentFileList {
public:
    // The list's section, its key format ("File%d", "Proj%d"), its size and the length its
    // menu entries are shortened to.
    CIdeRecentFileList(std::string section, std::string entryFormat, int size,
                       int displayLength = 30);

    // Puts the path first (moving it up when it is already listed; paths compared without
    // regard to case) and drops the last entry when the list is full.
    void Add(const std::string& path);
    void Remove(int index);
    int GetSize() const { return static_cast<int>(m_entries.size()); }
    // Entry index (from 0); empty entries are the unused places.
    const std::string& operator[](int index) const { return m_entries.at(index); }

    // Reads entries 1 to size from the settings file (empty values give empty entries).
    void ReadList(const std::string& file);
    // With clear, deletes the whole section first; then writes each non-empty entry under its
    // key.
    void WriteToSettings(const std::string& file, bool clear) const;

    // The menu caption of entry index: "&1 name" with the path shortened to the display length.
    std::string MenuText(int index) const;

    // Set while the command that opens an entry runs (the files list only).
    bool openingFromMenu = false;

private:
    std::string key(int n) const;

    std::string m_section;
    std::string m_format;
    int m_displayLength;
    std::vector<std::string> m_entries;
};

// The sink documents report their paths to (the application's recent-files list).
void setRecentFileSink(void (*sink)(const std::string& path));
void addToRecentFileList(const std::string& path);

}  // namespace kvx
