// Shared set-up of the fuzz harnesses: a scratch folder of the process with a program folder of
// its own (a copy of the shipped data files), the engines started once from it, quiet services,
// and inputs split into the files a reader meets.
//
// Every harness is one entry point, LLVMFuzzerTestOneInput, over a real reader. The same entry
// points run under libFuzzer (`make fuzz`, built with clang) and under the plain replay driver
// (replay_main.cpp), which the tests run over every file of fuzz/corpus/<harness>/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvxfuzz {

// The scratch folder of this process, with a closing "/": made empty at first use and removed
// when the process ends.
const std::string& scratchFolder();

// The program folder below the scratch folder (closing "/"): the shipped data files, the sample
// ERRINFO.MSG and the test chips' description files in USE_INC2, with the test chip database
// added to the shipped one. It is the program folder of the process from the first call on.
const std::string& programFolder();

// The work folder below the scratch folder (closing "/"), emptied by each call.
const std::string& freshWorkFolder();

// Writes the bytes as the file of that path, making its folders; returns the path.
std::string writeFile(const std::string& path, std::string_view bytes);

// The engines started as the command line starts them, once per process, from programFolder(),
// with every message box, prompt and status window answering its default in silence.
void startEngines();

// Every engine back to its start-up state, as each test fixture starts, followed by the
// command-line build's flags (no dialogs, outputs written).
void resetEngines();

// With KVX_FUZZ_VERBOSE set in the environment, prints the build messages of the input to
// standard error, headed by the label (to see what a corpus file makes a reader do).
void showMessages(const char* label);

// One file of a split input.
struct Part {
    std::string name;
    std::string bytes;
};

// Splits an input into files: the bytes up to the first line "@@@ NAME" are the first file
// (named firstName), each such line starts the next file, called NAME; the line end before
// such a line belongs to it, not to the file before. A name is cut to 24
// characters of letters, digits, "_" and "."; an empty one or a repeated one becomes
// "PART<n><ext>" with the extension given. At most maxParts files; the rest of the input
// belongs to the last.
std::vector<Part> splitInput(std::string_view input, const std::string& firstName,
                             const std::string& ext, std::size_t maxParts = 8);

// The bytes as a string.
inline std::string_view bytesOf(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace kvxfuzz
