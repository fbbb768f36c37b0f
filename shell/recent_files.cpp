// Recent-file lists.
#include "shell/recent_files.h"

#include <algorithm>
#include <cstdio>

#include "platform/ini.h"
#include "services/paths.h"
#include "shell/document.h"

namespace kvx {

namespace {
// Keeps a list of recent paths, newest first, and stores it in one section of a settings file. The
// number of places is fixed at construction and kept by Add and Remove; an empty string marks a
// free place. Indexes count from 0, the stored keys from 1. Documents report their paths through
// the function pointer below, and without a sink a report is dropped.
void (*s_recentSink)(const std::string&) = nullptr;
}

void setRecentFileSink(void (*sink)(const std::string& path))
{
    s_recentSink = sink;
}

void addToRecentFileList(const std::string& path)
{
    if (s_recentSink)
        s_recentSink(path);
}

CIdeRecentFileList::CIdeRecentFileList(std::string section, std::string entryFormat, int size,
                                       int displayLength)
    : m_section(std::move(section)),
      m_format(std::move(entryFormat)),
      m_displayLength(displayLength),
      m_entries(static_cast<std::size_t>(size))
{
}

std::string CIdeRecentFileList::key(int n) const
{
    char buffer[32];
    // The format must hold exactly one int conversion: "File%d" with 1 gives "File1". Longer keys
    // are cut to 31 characters.
    std::snprintf(buffer, sizeof buffer, m_format.c_str(), n);
    return buffer;
}

void CIdeRecentFileList::Add(const std::string& path)
{
    if (path.empty() || m_entries.empty())
        return;
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [&path](const std::string& e) { return !e.empty() && samePath(e, path); });
    if (it == m_entries.end())
        it = m_entries.end() - 1;
    // In A, B, C adding B gives B, A, C. Adding D rotates the last place to the front, C, A, B,
    // and the next line overwrites C.
    std::rotate(m_entries.begin(), it, it + 1);
    m_entries.front() = path;
}

void CIdeRecentFileList::Remove(int index)
{
    if (index < 0 || index >= GetSize())
        return;
    m_entries.erase(m_entries.begin() + index);
    // Refills the erased place at the end, so the size stays the same.
    m_entries.emplace_back();
}

void CIdeRecentFileList::ReadList(const std::string& file)
{
    for (int n = 1; n <= GetSize(); ++n)
        m_entries[static_cast<std::size_t>(n - 1)] = iniGetString(file, m_section, key(n), "");
}

void CIdeRecentFileList::WriteToSettings(const std::string& file, bool clear) const
{
    // Empty places are not written, so without clear their old keys stay in the file.
    if (clear)
        iniDeleteSection(file, m_section);
    for (int n = 1; n <= GetSize(); ++n) {
        const std::string& entry = m_entries[static_cast<std::size_t>(n - 1)];
        if (!entry.empty())
            iniWriteString(file, m_section, key(n), entry);
    }
}

std::string CIdeRecentFileList::MenuText(int index) const
{
    // Index 0 gives "&1 "; an index outside the list makes at() throw.
    std::string text = "&" + std::to_string(index + 1) + " ";
    return text + abbreviatePath(m_entries.at(static_cast<std::size_t>(index)),
                                 static_cast<std::size_t>(m_displayLength), PathRoot::FirstFolder);
}

}  // namespace kvx
