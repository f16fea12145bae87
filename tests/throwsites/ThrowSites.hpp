#pragma once
// The throw sites of a program and of the sources it is built from, for the
// golden file of every site's frame (ThrowSitesTest.cpp).
//
// Linked sites are read from the running program's own symbol table: each
// KOV_RAISE leaves a record named kovThrowSite_ (kovbase/ThrowSite.hpp), so
// every site linked in is found without running it. Throw statements are read
// from the sources: every KOV_RAISE and KOV_THROW_SITE in code (not in a
// comment, a string or a macro definition), with the lines its invocation
// spans.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <elf.h>
#include <link.h>

#include "kovbase/ThrowSite.hpp"

namespace throwsites {

// A throw site as a record shows it.
struct Site {
    std::string file;
    unsigned line;
    std::string function;

    bool operator<(const Site& other) const
    {
        return std::tie(file, line, function) < std::tie(other.file, other.line, other.function);
    }
};

// A throw statement of a source file: the lines from its macro's name to the
// closing parenthesis of its arguments. GCC gives __LINE__ the first of them,
// clang the last.
struct Statement {
    std::string file;
    unsigned first;
    unsigned last;
};

namespace detail {

template <class T>
T readAt(std::ifstream& in, std::size_t offset)
{
    T value{};
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(&value), sizeof value);
    if (!in) {
        throw std::runtime_error("cannot read the program's ELF file at offset " + std::to_string(offset));
    }
    return value;
}

inline std::string readBytes(std::ifstream& in, std::size_t offset, std::size_t size)
{
    std::string bytes(size, '\0');
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    if (!in) {
        throw std::runtime_error("cannot read the program's ELF file at offset " + std::to_string(offset));
    }
    return bytes;
}

// Where the program is loaded: the difference between its addresses in memory
// and in its symbol table (0 for a program that is not position independent).
inline ElfW(Addr) loadBias()
{
    ElfW(Addr) bias = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            *static_cast<ElfW(Addr)*>(data) = info->dlpi_addr;
            return 1; // the program itself comes first
        },
        &bias);
    return bias;
}

} // namespace detail

// The throw sites linked into this program, in order.
inline std::vector<Site> linkedSites()
{
    std::ifstream in("/proc/self/exe", std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open /proc/self/exe");
    }
    const auto header = detail::readAt<ElfW(Ehdr)>(in, 0);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_shentsize != sizeof(ElfW(Shdr))) {
        throw std::runtime_error("/proc/self/exe is not an ELF file of this program's class");
    }
    std::vector<ElfW(Shdr)> sections;
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        sections.push_back(detail::readAt<ElfW(Shdr)>(in, header.e_shoff + i * sizeof(ElfW(Shdr))));
    }
    const ElfW(Addr) bias = detail::loadBias();
    std::vector<const kovbase::detail::ThrowSite*> records;
    for (const ElfW(Shdr)& section : sections) {
        if (section.sh_type != SHT_SYMTAB) {
            continue;
        }
        const std::string symbols = detail::readBytes(in, section.sh_offset, section.sh_size);
        const ElfW(Shdr)& nameSection = sections.at(section.sh_link);
        const std::string names = detail::readBytes(in, nameSection.sh_offset, nameSection.sh_size);
        for (std::size_t at = 0; at + sizeof(ElfW(Sym)) <= symbols.size(); at += sizeof(ElfW(Sym))) {
            ElfW(Sym) symbol;
            std::memcpy(&symbol, symbols.data() + at, sizeof symbol);
            const bool object = ELF32_ST_TYPE(symbol.st_info) == STT_OBJECT; // the same macro for ELF64
            if (!object || symbol.st_shndx == SHN_UNDEF || symbol.st_size < sizeof(kovbase::detail::ThrowSite) ||
                symbol.st_name >= names.size()) {
                continue;
            }
            // The mangled name of the function-local static kovThrowSite_,
            // maybe with a discriminator after it.
            if (std::strstr(names.c_str() + symbol.st_name, "E13kovThrowSite_") != nullptr) {
                records.push_back(reinterpret_cast<const kovbase::detail::ThrowSite*>(bias + symbol.st_value));
            }
        }
    }
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    std::vector<Site> sites;
    for (const kovbase::detail::ThrowSite* record : records) {
        sites.push_back(Site{record->file, record->line, record->function});
    }
    std::sort(sites.begin(), sites.end());
    return sites;
}

// The throw statements of one source text.
inline std::vector<Statement> statementsIn(const std::string& file, const std::string& text)
{
    std::vector<Statement> statements;
    std::size_t at = 0;
    unsigned line = 1;
    bool lineStart = true; // nothing but white space on this line so far
    bool directive = false;
    const auto skipTo = [&](std::size_t end) {
        for (; at < end && at < text.size(); ++at) {
            if (text[at] == '\n') {
                ++line;
            }
        }
    };
    // Skips a comment or a literal starting at `at`; false where none starts there.
    const auto skipped = [&]() {
        if (text.compare(at, 2, "//") == 0) {
            skipTo(text.find('\n', at));
            return true;
        }
        if (text.compare(at, 2, "/*") == 0) {
            const std::size_t end = text.find("*/", at + 2);
            skipTo(end == std::string::npos ? text.size() : end + 2);
            return true;
        }
        if (text[at] == '"' || text[at] == '\'') {
            const char quote = text[at];
            std::size_t end = at + 1;
            while (end < text.size() && text[end] != quote && text[end] != '\n') {
                end += text[end] == '\\' ? 2u : 1u;
            }
            skipTo(end + 1);
            return true;
        }
        return false;
    };
    const auto isWordChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    while (at < text.size()) {
        const char c = text[at];
        if (c == '\n') {
            directive = directive && at > 0 && text[at - 1] == '\\';
            lineStart = true;
            skipTo(at + 1);
            continue;
        }
        if (c == '#' && lineStart) {
            directive = true;
        }
        if (c != ' ' && c != '\t') {
            lineStart = false;
        }
        if (skipped()) {
            continue;
        }
        if (!isWordChar(c)) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && isWordChar(text[end])) {
            ++end;
        }
        const std::string word = text.substr(at, end - at);
        if (word.back() == 'R' && end < text.size() && text[end] == '"') {
            // A raw string: R"delimiter( ... )delimiter".
            const std::size_t open = text.find('(', end);
            const std::string close = ")" + text.substr(end + 1, open - end - 1) + "\"";
            const std::size_t closed = text.find(close, open);
            skipTo(closed == std::string::npos ? text.size() : closed + close.size());
            continue;
        }
        skipTo(end);
        if (directive || (word != "KOV_RAISE" && word != "KOV_THROW_SITE")) {
            continue;
        }
        const unsigned first = line;
        while (at < text.size() && text[at] != '(') {
            skipTo(at + 1);
        }
        int depth = 0;
        while (at < text.size()) {
            if (skipped()) {
                continue;
            }
            depth += text[at] == '(' ? 1 : text[at] == ')' ? -1 : 0;
            skipTo(at + 1);
            if (depth == 0) {
                break;
            }
        }
        statements.push_back(Statement{file, first, line});
    }
    return statements;
}

} // namespace throwsites
