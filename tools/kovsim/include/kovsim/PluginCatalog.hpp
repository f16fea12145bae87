#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "kovbase/kovlogic/ILogicFactory.hpp"
#include "kovbase/kovlogic/LogicConfig.hpp"
#include "kovhost/PluginLibrary.hpp"

namespace kovsim {

// Where kovsim looks for the plug-in of a configuration: the files named with
// --plugin, in order, then the logic plug-ins (files lib*.so, in name order)
// of each directory named with --plugin-dir. With neither, the default logic
// directory alone.
struct PluginSearch {
    std::vector<std::string> files;
    std::vector<std::string> directories;
};

// "logics" in the directory of the running program: installed, a link to the
// installed logic directory; in a build tree, a directory of links to the
// logics built there. Named whether it exists or not, so that the user sees
// where kovsim looked.
std::string defaultLogicDirectory();

// What a loaded plug-in says of itself.
struct PluginIdentity {
    std::string path;
    std::optional<std::string> logicType; // none: the plug-in does not report it
    std::string logicVersion;             // as its factory reports it
    std::string framework;                // "1.0.0"
};

// The logic type of a loaded plug-in. A factory does not name its type, so
// kovsim takes, in this order, the type the library's description gives, the
// name of its file (lib<Type>.so) and Zorvik's type, and counts one only when
// the factory serves a header of that type at the factory's own version
// without a qualifier. None when the factory confirms none of them.
std::optional<std::string> logicTypeOf(const kovhost::PluginLibrary& library,
                                       const kovbase::kovlogic::ILogicFactory& factory);

// The identity of a loaded plug-in and its factory.
PluginIdentity identityOf(const kovhost::PluginLibrary& library, const kovbase::kovlogic::ILogicFactory& factory);

// "logic Zorvik 0.6.15.1457", or "logic (type not reported) 1.2.0.0".
std::string describeLogic(const PluginIdentity& plugin);

// "PATH (logic Zorvik 0.6.15.1457)".
std::string describePlugin(const PluginIdentity& plugin);

// One plug-in kovsim may use: loaded, or why it could not be.
struct PluginCandidate {
    PluginIdentity identity;            // the path always; the rest once loaded
    std::optional<std::string> problem; // why it was not loaded
    bool named = false;                 // given with --plugin

    // Loaded: the library and its factory (released first, by member order).
    std::unique_ptr<kovhost::PluginLibrary> library;
    boost::shared_ptr<kovbase::kovlogic::ILogicFactory> factory;
};

// The plug-ins of a search, loaded once, when first asked for, and chosen
// among as a host chooses among several logic libraries: the first whose
// factory serves the configuration.
class PluginCatalog {
public:
    explicit PluginCatalog(PluginSearch search);
    ~PluginCatalog();
    PluginCatalog(const PluginCatalog&) = delete;
    PluginCatalog& operator=(const PluginCatalog&) = delete;

    // Every candidate in the order of the search. A directory entry that
    // does not load, or is built for another framework major version, is a
    // candidate with its problem.
    const std::vector<PluginCandidate>& candidates();

    // What the search of the directories found beside the candidates: a
    // directory that cannot be read, or that holds no plug-in.
    const std::vector<std::string>& directoryNotes();

    // The first loaded candidate whose factory serves `config`, or null.
    // Throws SimulationError when a --plugin file could not be loaded: no
    // other plug-in stands in for one the user named.
    const PluginCandidate* serving(const kovbase::kovlogic::LogicConfig& config);

    // The first loaded candidate whose factory serves `config`. Throws
    // SimulationError when a --plugin file could not be loaded (no other
    // plug-in stands in for one the user named), and when none serves: the
    // message names the configuration's header and every candidate with its
    // logic, or why it was not loaded.
    const PluginCandidate& choose(const kovbase::kovlogic::LogicConfig& config);

    // The message of choose when no candidate serves `header`, with `hint`
    // (": ..." or empty) after the header.
    std::string noneServes(const kovbase::kovlogic::LogicConfig::HeaderInfo& header, const std::string& hint = "");

    // Whether the search found one plug-in and nothing else to tell of: a
    // message then names that plug-in alone.
    bool single();

private:
    void load();

    PluginSearch search_;
    bool loaded_ = false;
    std::vector<PluginCandidate> candidates_;
    std::vector<std::string> notes_;
};

// A header as messages name it: type "Zorvik", version "0.6.15.1457", no qualifier.
std::string describeHeader(const kovbase::kovlogic::LogicConfig::HeaderInfo& header);

} // namespace kovsim
