/*
 * Finds logic plug-ins, loads them and picks the one whose factory supports a given configuration.
 * The search is lazy: every query goes through load(), which fills the candidate list and the
 * directory notes once, so later queries see the same result. A plug-in that fails to load stays
 * in the list with its problem text, which later feeds the error messages. The order of the
 * candidates matters, since the first one that supports a configuration wins.
 */
#include "kovsim/PluginCatalog.hpp"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>
#include <utility>

#include <unistd.h>

#include "kovbase/kovlogic/LogicDescription.hpp"
#include "kovsim/FileError.hpp"
#include "kovsim/HostedPlugin.hpp"
#include "kovsim/SimulationError.hpp"
#include "kovsim/ZorvikKeys.hpp"

namespace kovsim {

namespace {

namespace fs = std::filesystem;

using kovbase::kovlogic::LogicConfig;

// The size check demands at least one character between prefix and suffix: "liba.so" (7) passes,
// "lib.so" (6) does not. logicTypeOf() relies on this when it cuts the type out of the name.
bool isPluginName(const std::string& name)
{
    return name.size() > 6 && name.compare(0, 3, "lib") == 0 && name.compare(name.size() - 3, 3, ".so") == 0;
}

// Whether the factory serves a header of `type` at its own version without a qualifier.
bool confirms(const kovbase::kovlogic::ILogicFactory& factory, const std::string& type)
{
    if (type.empty()) {
        return false;
    }
    // The version is the factory's own, so a refusal can't come from a version mismatch and says
    // something about the type.
    LogicConfig probe;
    probe.header.type = type;
    probe.header.version = factory.getVersion();
    probe.header.name = "kovsim";
    return factory.isSupported(probe);
}

// The plug-ins of a directory (files lib*.so, and links to them, in name
// order); a note instead when it cannot be read or holds none.
std::vector<std::string> pluginsIn(const std::string& directory, std::vector<std::string>& notes)
{
    std::vector<std::string> found;
    std::error_code error;
    fs::directory_iterator it(directory, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code kind;
        // The error code keeps is_directory() from throwing. When the check fails it yields false,
        // so a dangling link is still listed and its load failure gets reported instead of the
        // file vanishing silently.
        if (isPluginName(name) && !it->is_directory(kind)) {
            found.push_back(name);
        }
    }
    // An error midway also drops the names found so far: a directory counts in full or not at all.
    if (error) {
        notes.push_back("cannot search the logic directory " + directory + ": " + error.message());
        return {};
    }
    if (found.empty()) {
        notes.push_back("the logic directory " + directory + " holds no plug-in (lib*.so)");
    }
    // Directory iteration has no defined order; sorting makes the choice among several matching
    // plug-ins repeatable.
    std::sort(found.begin(), found.end());
    const std::string prefix = directory.empty() || directory.back() == '/' ? directory : directory + "/";
    for (std::string& name : found) {
        name = prefix + name;
    }
    return found;
}

// Turns a SimulationError into a candidate with a problem, so one bad plug-in doesn't end the
// search. Other exceptions pass through.
PluginCandidate loadCandidate(const std::string& path, bool named)
{
    PluginCandidate candidate;
    // Set before loading, so that a failed candidate still has a path to report.
    candidate.identity.path = path;
    candidate.named = named;
    try {
        candidate.library = loadHostedPlugin(path);
        candidate.factory = factoryOf(*candidate.library, path);
        candidate.identity = identityOf(*candidate.library, *candidate.factory);
    } catch (const SimulationError& e) {
        candidate.problem = e.what();
        // The factory goes before the library it was obtained from.
        candidate.factory.reset();
        candidate.library.reset();
    }
    return candidate;
}

} // namespace

// The "logics" directory beside the running executable: /opt/bin/kovsim gives /opt/bin/logics. If
// the link can't be read, it is "logics" relative to the working directory.
std::string defaultLogicDirectory()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        return "logics";
    }
    // readlink() adds no terminating null, so the string is built from the returned length.
    const std::string self(buffer, static_cast<std::size_t>(length));
    const std::size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/logics";
}

// Tries three sources in turn: the library's description, its file name, then zorvikType(). Each
// is only a guess until the factory confirms it; with none confirmed the type stays empty.
std::optional<std::string> logicTypeOf(const kovhost::PluginLibrary& library,
                                       const kovbase::kovlogic::ILogicFactory& factory)
{
    if (const kovbase::kovlogic::LogicDescription* description = library.getLogicDescription()) {
        if (confirms(factory, description->type)) {
            return std::string(description->type);
        }
    }
    const std::string name = fs::path(library.getPath()).filename().string();
    if (isPluginName(name)) {
        // The 6 is "lib" plus ".so": "libvalve.so" has 11 characters, so 5 are taken from position
        // 3, giving "valve".
        const std::string type = name.substr(3, name.size() - 6);
        if (confirms(factory, type)) {
            return type;
        }
    }
    if (confirms(factory, zorvikType())) {
        return zorvikType();
    }
    return std::nullopt;
}

PluginIdentity identityOf(const kovhost::PluginLibrary& library, const kovbase::kovlogic::ILogicFactory& factory)
{
    const kovhost::PluginLibrary::Version framework = library.getKovbaseVersion();
    PluginIdentity identity;
    identity.path = library.getPath();
    identity.logicType = logicTypeOf(library, factory);
    identity.logicVersion = factory.getVersion();
    identity.framework = std::to_string(framework.major) + "." + std::to_string(framework.minor) + "." +
                         std::to_string(framework.patch);
    return identity;
}

std::string describeLogic(const PluginIdentity& plugin)
{
    return "logic " + (plugin.logicType ? *plugin.logicType : std::string("(type not reported)")) + " " +
           plugin.logicVersion;
}

std::string describePlugin(const PluginIdentity& plugin)
{
    return plugin.path + " (" + describeLogic(plugin) + ")";
}

std::string describeHeader(const LogicConfig::HeaderInfo& header)
{
    return "type " + quoteText(header.type) + ", version " + quoteText(header.version) +
           (header.qualifier ? ", qualifier " + quoteText(*header.qualifier) : ", no qualifier");
}

PluginCatalog::PluginCatalog(PluginSearch search) : search_(std::move(search)) {}

PluginCatalog::~PluginCatalog() = default;

void PluginCatalog::load()
{
    if (loaded_) {
        return;
    }
    // Set before the work, so a load that throws is not repeated by the next query.
    loaded_ = true;
    for (const std::string& file : search_.files) {
        candidates_.push_back(loadCandidate(file, true));
    }
    std::vector<std::string> directories = search_.directories;
    // The default directory is used only when neither files nor directories were given; naming a
    // single file switches it off.
    if (search_.files.empty() && directories.empty()) {
        directories.push_back(defaultLogicDirectory());
    }
    for (const std::string& directory : directories) {
        for (const std::string& path : pluginsIn(directory, notes_)) {
            candidates_.push_back(loadCandidate(path, false));
        }
    }
}

const std::vector<PluginCandidate>& PluginCatalog::candidates()
{
    load();
    return candidates_;
}

const std::vector<std::string>& PluginCatalog::directoryNotes()
{
    load();
    return notes_;
}

// Returns the first candidate that supports the configuration, or null. The pointer refers into
// candidates_, which load() doesn't extend again.
const PluginCandidate* PluginCatalog::serving(const LogicConfig& config)
{
    load();
    for (const PluginCandidate& candidate : candidates_) {
        // A plug-in named explicitly must load: its failure is raised even if another candidate
        // could serve the configuration. Failures among directory finds are passed over.
        if (candidate.named && candidate.problem) {
            throw SimulationError(*candidate.problem);
        }
    }
    for (const PluginCandidate& candidate : candidates_) {
        if (candidate.factory && candidate.factory->isSupported(config)) {
            return &candidate;
        }
    }
    return nullptr;
}

const PluginCandidate& PluginCatalog::choose(const LogicConfig& config)
{
    if (const PluginCandidate* candidate = serving(config)) {
        return *candidate;
    }
    throw SimulationError(noneServes(config.header));
}

// True only for one loaded plug-in and no directory notes, so that nothing else needs mentioning
// in a message.
bool PluginCatalog::single()
{
    load();
    return candidates_.size() == 1 && notes_.empty() && candidates_.front().factory;
}

std::string PluginCatalog::noneServes(const LogicConfig::HeaderInfo& header, const std::string& hint)
{
    // single() also runs load(), so the lists read below are filled.
    if (single()) {
        return "the plug-in " + describePlugin(candidates_.front().identity) +
               " does not serve this configuration: " + describeHeader(header) + hint;
    }
    std::string message = "no plug-in serves this configuration: " + describeHeader(header) + hint;
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
        const PluginCandidate& candidate = candidates_[i];
        // The first entry opens the list, the others follow after commas: "; plug-ins: a.so (not
        // loaded: ...), b.so (logic ...)".
        message += (i == 0 ? "; plug-ins: " : ", ") +
                   (candidate.problem ? candidate.identity.path + " (not loaded: " + *candidate.problem + ")"
                                      : describePlugin(candidate.identity));
    }
    for (const std::string& note : notes_) {
        message += "; " + note;
    }
    return message;
}

} // namespace kovsim
