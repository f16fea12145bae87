// The alert text does not depend on the process's global locale: the priority
// is written as plain digits and a plain text reads the same in any locale.
// Texts that a host in a grouping locale stored ("1.234.567") still read.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ExpectFramed.hpp"
#include "TestDirectory.hpp"
#include "UnderValgrind.hpp"
#include "kovbase/Exception.hpp"
#include "kovbase/types/Alert.hpp"

namespace {

using kovbase::types::Alert;
using kovbase::types::NM_SMS;

std::string alertWithPriority(const std::string& priority)
{
    return R"({"nm":"NM_SMS","rcp":"r","txt":"t","uuid":"u","prio":")" + priority + R"("})";
}

// Restores the global locale a test changed.
class GlobalLocale {
public:
    explicit GlobalLocale(const std::locale& locale) : previous_(std::locale::global(locale)) {}
    ~GlobalLocale() { std::locale::global(previous_); }
    GlobalLocale(const GlobalLocale&) = delete;
    GlobalLocale& operator=(const GlobalLocale&) = delete;

private:
    std::locale previous_;
};

// Digits grouped by three with '.', as de_DE has them.
class DotGrouping : public std::numpunct<char> {
protected:
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// A locale whose number reader reads every unsigned number as 42 and whose
// writer writes every one as "forty-two": nothing of the alert may go through it
// where a plain text would do.
class FortyTwoGet : public std::num_get<char> {
protected:
    iter_type do_get(iter_type in, iter_type end, std::ios_base&, std::ios_base::iostate& state,
                     unsigned int& value) const override
    {
        while (in != end) {
            ++in;
        }
        value = 42;
        state = std::ios_base::eofbit;
        return in;
    }
};
class FortyTwoPut : public std::num_put<char> {
protected:
    iter_type do_put(iter_type out, std::ios_base&, char, unsigned long) const override
    {
        for (const char c : std::string("forty-two")) {
            *out++ = c;
        }
        return out;
    }
};

TEST(AlertInAnyLocale, PriorityIsWrittenAsPlainDigits)
{
    const GlobalLocale grouping(std::locale(std::locale::classic(), new DotGrouping));
    EXPECT_EQ(Alert(NM_SMS, "ops", "alarm", "a1", 4294967295u).toString(),
              R"({"nm":"NM_SMS","rcp":"ops","txt":"alarm","uuid":"a1","prio":"4294967295"})");
    const GlobalLocale odd(std::locale(std::locale(std::locale::classic(), new FortyTwoGet), new FortyTwoPut));
    EXPECT_EQ(Alert(NM_SMS, "ops", "alarm", "a1", 1234567).toString(),
              R"({"nm":"NM_SMS","rcp":"ops","txt":"alarm","uuid":"a1","prio":"1234567"})");
}

TEST(AlertInAnyLocale, PlainPriorityIsReadInTheClassicLocaleFirst)
{
    const GlobalLocale odd(std::locale(std::locale::classic(), new FortyTwoGet));
    EXPECT_EQ(Alert(alertWithPriority("7")).priority, 7u);
    EXPECT_EQ(Alert(alertWithPriority(" 4294967295 ")).priority, 4294967295u);
    // Only a text the classic reading refuses reaches the global locale's reader.
    EXPECT_EQ(Alert(alertWithPriority("7 apples")).priority, 42u);
}

TEST(AlertInAnyLocale, GroupedPriorityReadsOnlyInAGroupingGlobalLocale)
{
    const std::string grouped = alertWithPriority("1.234.567");
    {
        const GlobalLocale grouping(std::locale(std::locale::classic(), new DotGrouping));
        EXPECT_EQ(Alert(grouped).priority, 1234567u);
        EXPECT_EQ(Alert(alertWithPriority("1234567")).priority, 1234567u);
    }
    const std::string message = kovtest::messageOf<kovbase::TypeMarshallingException>([&] { Alert{grouped}; });
    EXPECT_TRUE(kovtest::isFramed(message, "kovbase/src/types/Alert.cpp", R"(kovbase::types::Alert::Alert\(.+\))",
                                  "unable to find mandatory item: prio in string describing Alert variable: " +
                                      grouped));
}

// The real de_DE.UTF-8 locale of the C library, generated from Debian's
// `locales` sources into a scratch directory that LOCPATH names. It is loaded
// and used in a child process: the C library's newlocale loses its copy of
// LOCPATH (a leak the sanitizers and valgrind would rightly report), and the
// child ends with _exit, before any leak check.
class AlertInGermanLocale : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (kovtest::underValgrind()) {
            problem_ = "valgrind checks the child process for leaks too, where the C library's newlocale loses its "
                       "copy of LOCPATH; the locales above stand in for this one";
            return;
        }
        directory_ = kovtest::testPath("kov-locale");
        std::filesystem::create_directories(directory_);
        const std::string command = "localedef -i de_DE -f UTF-8 '" + (directory_ / "de_DE.UTF-8").string() +
                                    "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            problem_ = "localedef could not generate de_DE.UTF-8 (Debian's locales package provides its sources)";
        }
    }

    static void TearDownTestSuite()
    {
        if (!directory_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(directory_, ignored);
        }
    }

    void SetUp() override
    {
        if (!problem_.empty()) {
            GTEST_SKIP() << problem_;
        }
    }

    // Runs `check` with the German locale in a child process and reports what
    // it found wrong (it returns the empty text when everything held).
    static void inGermanLocale(const std::function<std::string(const std::locale&)>& check)
    {
        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(channel[0]);
            std::string found;
            ::setenv("LOCPATH", directory_.c_str(), 1);
            try {
                const std::locale german("de_DE.UTF-8");
                found = check(german);
            } catch (const std::runtime_error& e) {
                found = std::string(CANNOT_LOAD) + e.what();
            }
            const ssize_t written = ::write(channel[1], found.data(), found.size());
            ::_exit(written == static_cast<ssize_t>(found.size()) ? 0 : 1);
        }
        ::close(channel[1]);
        std::string found;
        char buffer[512];
        for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
            found.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(channel[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child process failed: " << found;
        if (found.rfind(CANNOT_LOAD, 0) == 0) {
            GTEST_SKIP() << found;
        }
        EXPECT_EQ(found, "");
    }

    static constexpr const char* CANNOT_LOAD = "the generated de_DE.UTF-8 cannot be loaded: ";
    static std::filesystem::path directory_;
    static std::string problem_;
};

std::filesystem::path AlertInGermanLocale::directory_;
std::string AlertInGermanLocale::problem_;

// "" when `actual` is `expected`, else what differs.
std::string differs(const std::string& what, const std::string& actual, const std::string& expected)
{
    return actual == expected ? std::string() : what + ": " + actual + " instead of " + expected + "\n";
}

TEST_F(AlertInGermanLocale, GroupsDigitsOfPlainStreams)
{
    inGermanLocale([](const std::locale& german) {
        std::ostringstream stream;
        stream.imbue(german);
        stream << 4294967295u;
        return differs("the locale this suite stands for", stream.str(), "4.294.967.295");
    });
}

TEST_F(AlertInGermanLocale, TextIsTheSameAsInTheClassicLocale)
{
    inGermanLocale([](const std::locale& german) {
        const Alert alert(NM_SMS, "ops", "alarm", "a1", 4294967295u);
        const std::string classic = alert.toString();
        const GlobalLocale global(german);
        std::string found = differs("text", alert.toString(), classic);
        found += differs("read back", Alert(classic).toString(), classic);
        found += differs("stored by a host in this locale",
                         std::to_string(Alert(alertWithPriority("1.234.567")).priority), "1234567");
        found += differs("plain", std::to_string(Alert(alertWithPriority("1234567")).priority), "1234567");
        return found;
    });
}

} // namespace
