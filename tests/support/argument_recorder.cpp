// A program for the tests of starting programs: writes the words it was started with, each followed
// by "|", to the file that MOXDESK_RECORD names. The file appears whole (written aside, then renamed),
// so that a test that sees it reads everything the program got.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace {

int record(const std::filesystem::path& file, const std::vector<std::string>& words)
{
    if (file.empty())
        return 2;
    std::filesystem::path aside = file;
    aside += ".part";
    {
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        for (const std::string& word : words)
            out << word << '|';
        if (!out)
            return 1;
    }
    std::error_code error;
    std::filesystem::rename(aside, file, error);
    return error ? 1 : 0;
}

} // namespace

#ifdef _WIN32
// The words as this program's C runtime split its command line, in UTF-8.
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string word(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, word.data(), size, nullptr, nullptr);
        words.push_back(word);
    }
    const wchar_t* file = _wgetenv(L"MOXDESK_RECORD");
    return record(file != nullptr ? std::filesystem::path(file) : std::filesystem::path(), words);
}
#else
int main(int argc, char** argv)
{
    const char* file = std::getenv("MOXDESK_RECORD");
    return record(file != nullptr ? std::filesystem::path(file) : std::filesystem::path(),
                  std::vector<std::string>(argv + 1, argv + argc));
}
#endif
