// The manual page and the bash completion kept beside kovsim name every
// command and option the program has, and nothing it does not have.
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestFiles.hpp"
#include "kovsim/CommandLine.hpp"
#include "kovsim/Commands.hpp"

namespace {

const std::string TOOL_DIR = KOVSIM_TOOL_DIR;

using kovsimtest::readFile;

// "--all-rows" as troff writes it: "\-\-all\-rows".
std::string troff(const std::string& text)
{
    // Only "$" is special in a regex_replace format, so the backslash is copied as it is.
    return std::regex_replace(text, std::regex("-"), "\\-");
}

std::set<std::string> optionNamesOf(const kovsim::CommandInfo& command)
{
    // "--help" is put in by hand, so each command is expected to have it whether or not its option
    // list names it. In a set a second insert changes nothing.
    std::set<std::string> names{"--help"};
    for (const kovsim::OptionInfo& option : command.options) {
        names.insert(option.name);
    }
    return names;
}

// Every "--name" the text holds (troff's "\-\-name" included).
std::set<std::string> optionsIn(const std::string& text)
{
    // Undoing troff's escapes first lets one pattern serve both spellings of a dash.
    const std::string plain = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    std::set<std::string> found;
    // The first group demands that no lower-case letter or dash stands right before the name, so
    // "a--b" and "---b" give nothing. It consumes one character, which is why the name is taken
    // from group 2.
    const std::regex option(R"((^|[^a-z-])(--[a-z][a-z-]*))");
    for (auto it = std::sregex_iterator(plain.begin(), plain.end(), option); it != std::sregex_iterator(); ++it) {
        found.insert((*it)[2].str());
    }
    return found;
}

TEST(Documentation, TheManualPageNamesEveryCommandAndOption)
{
    const std::string page = readFile(TOOL_DIR + "/kovsim.1");
    // An empty page ends the test here rather than failing once for each name below.
    ASSERT_FALSE(page.empty());
    std::set<std::string> all;
    for (const kovsim::CommandInfo& command : kovsim::commandInfos()) {
        // The newline is part of the search, so a heading that merely begins with the command's
        // name does not count.
        EXPECT_NE(page.find(".SS " + command.name + "\n"), std::string::npos) << command.name;
        for (const kovsim::OptionInfo& option : command.options) {
            // Under its command's heading, with its value.
            const std::size_t section = page.find(".SS " + command.name + "\n");
            // For the last command `next` is npos. The length npos - section then exceeds what is
            // left, and substr stops at the end of the page.
            const std::size_t next = page.find(".SS ", section + 1);
            const std::string part = page.substr(section, next - section);
            EXPECT_NE(part.find(troff(option.name)), std::string::npos) << command.name << " " << option.name;
            for (const std::string& choice : option.choices) {
                EXPECT_NE(part.find(choice), std::string::npos) << option.name << " " << choice;
            }
        }
        // merge leaves names already present, such as the "--help" of each further command, in the
        // temporary set.
        all.merge(optionNamesOf(command));
    }
    // These options belong to no command, so the whole page is searched.
    for (const kovsim::OptionInfo& option : kovsim::programOptions()) {
        EXPECT_NE(page.find(troff(option.name)), std::string::npos) << option.name;
        all.insert(option.name);
    }
    all.insert("--"); // the end of the options
    // This is the opposite direction: an option dropped from kovsim but still described in the
    // page fails here.
    for (const std::string& named : optionsIn(page)) {
        EXPECT_EQ(all.count(named), 1u) << "the manual page names " << named << ", which kovsim does not have";
    }
}

TEST(Documentation, TheManualPageIsOfThisVersionOfKovsim)
{
    std::ostringstream out;
    std::ostringstream err;
    kovsim::kovsimMain({"--version"}, out, err);
    // Only the first line is kept, because --version goes on to list the plug-ins.
    const std::string version = out.str().substr(0, out.str().find('\n')); // "kovsim 1.0.0"
    ASSERT_EQ(version.rfind("kovsim ", 0), 0u) << out.str();
    const std::string page = readFile(TOOL_DIR + "/kovsim.1");
    EXPECT_EQ(page.rfind(".TH KOVSIM 1 ", 0), 0u);
    // Only the title line is searched, and the quotes around the version keep "1.0.0" from
    // matching inside a longer number.
    EXPECT_NE(page.substr(0, page.find('\n')).find("\"" + version + "\""), std::string::npos)
        << "the manual page's title line names another version than " << version;
}

// What the completion offers for the words typed so far (the last one being
// completed), as bash would call it.
std::set<std::string> complete(const std::vector<std::string>& words)
{
    std::string array;
    for (const std::string& word : words) {
        // Quoting keeps an empty last word as an array element: {"kovsim", ""} becomes 'kovsim'
        // ''. The words themselves must hold no single quote.
        array += " '" + word + "'";
    }
    const std::string script = "source '" + TOOL_DIR + "/completion/kovsim'; COMP_WORDS=(" + array +
                               "); COMP_CWORD=" + std::to_string(words.size() - 1) +
                               "; _kovsim; printf '%s\\n' \"${COMPREPLY[@]}\"";
    // popen hands the command to sh, which reads the script inside double quotes. Escaping the
    // four characters that stay special there lets "${COMPREPLY[@]}" reach bash unexpanded.
    const std::string command = "bash -c \"" + std::regex_replace(script, std::regex("([\"$`\\\\])"), "\\$1") + "\"";
    std::set<std::string> offered;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run bash";
        return offered;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        // With an empty COMPREPLY printf still prints one newline. Skipping empty lines turns that
        // into an empty set.
        if (!text.empty()) {
            offered.insert(text);
        }
    }
    // The status is that of the script's last command, printf.
    EXPECT_EQ(::pclose(pipe), 0);
    return offered;
}

TEST(Documentation, TheCompletionOffersEveryOptionOfEachCommandAndNoOther)
{
    std::set<std::string> commands;
    for (const kovsim::CommandInfo& command : kovsim::commandInfos()) {
        commands.insert(command.name);
        // "x" stands for an argument already typed and "-" asks for options. Comparing whole sets
        // catches missing and surplus offers alike.
        EXPECT_EQ(complete({"kovsim", command.name, "x", "-"}), optionNamesOf(command)) << command.name;
        for (const kovsim::OptionInfo& option : command.options) {
            if (!option.choices.empty()) {
                EXPECT_EQ(complete({"kovsim", command.name, option.name, ""}),
                          std::set<std::string>(option.choices.begin(), option.choices.end()))
                    << option.name;
                // "--format=" as bash splits it.
                EXPECT_EQ(complete({"kovsim", command.name, option.name, "=", ""}),
                          std::set<std::string>(option.choices.begin(), option.choices.end()))
                    << option.name;
            }
        }
    }
    // In first place the commands are offered together with just these two program options.
    std::set<std::string> first = commands;
    for (const kovsim::OptionInfo& option : kovsim::programOptions()) {
        if (option.name == "--help" || option.name == "--version") {
            first.insert(option.name);
        }
    }
    EXPECT_EQ(complete({"kovsim", ""}), first);
    // Once "--version" has been typed it is not offered again, but the remaining program options
    // are.
    std::set<std::string> version{"--help"};
    for (const kovsim::OptionInfo& option : kovsim::programOptions()) {
        if (option.name != "--help" && option.name != "--version") {
            version.insert(option.name);
        }
    }
    EXPECT_EQ(complete({"kovsim", "--version", "-"}), version);
    // A partly typed option narrows the offer to the names that begin with it.
    EXPECT_EQ(complete({"kovsim", "run", "--sc"}), std::set<std::string>{"--scenario"});
}

} // namespace
