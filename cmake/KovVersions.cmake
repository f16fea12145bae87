# The one place that holds the versions. Everything else takes them from here:
# the project, the generated version headers (kovbase/Version.hpp,
# Zorvik/Version.hpp), the Kovbase CMake package and its version file, the
# pkg-config file, the API documentation, kovsim and the Debian packages.

# The framework (kovbase, kovhelpers), as getKovbaseVersion reports it. SemVer:
# a change a logic built against an older 1.x cannot live with raises the major.
set(KOVBASE_VERSION 1.0.0)

# The logic this tree builds: its type and version as a host's configuration
# names them.
set(ZORVIK_LOGIC_TYPE "Zorvik")
set(ZORVIK_LOGIC_VERSION 0.6.15.1457)

# The simulator kovsim, as `kovsim --version` shows it beside the plug-in's.
set(KOVSIM_VERSION 1.0.0)

# The Debian packages carry the version of the plug-in they deliver, and a
# revision of their own for a change of the packaging alone.
set(KOV_PACKAGE_VERSION ${ZORVIK_LOGIC_VERSION})
set(KOV_PACKAGE_RELEASE 1)
