#pragma once

// The texts kovsim's report page inlines: the charting library (uPlot, MIT
// licence, installed by scripts/setup into tools/kovsim/report/node_modules)
// and the page's own viewer. Defined in a source generated at build time.
namespace kovsim {
namespace report_assets {

extern const char* const UPLOT_JS;
extern const char* const UPLOT_CSS;
extern const char* const VIEWER_JS;
extern const char* const VIEWER_CSS;

} // namespace report_assets
} // namespace kovsim
