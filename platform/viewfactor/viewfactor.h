// The view-factor routine: grey-body radiation view factors between the triangular facets of
// one radiation group, exchanged through files.
//
// Bulk-data file (text, fixed columns of 8 characters; numbers in the C conventions). Lines
// before "begin bulk" are "title ..." and "case=..." lines; bulk lines follow until
// "enddata", then "endcase" ends the file. Blank lines and lines starting with "$ " (a
// comment) are skipped. Bulk lines:
//   grid    <id:8>        <x:16><y:16><z:16>
//       a corner point: its number (0 or more, each at most once) and its coordinates.
//   chbdy   <k:8>        area3   <a:8><b:8><c:8>        <flag:8>
//   chbdy   <k:8>        area4   <a:8><b:8><c:8><d:8><flag:8>
//       facet k (numbered 1, 2, 3 ... in file order) with its corner points. The facet's
//       normal is (b - a) x (c - a); its front side is the side the normal points to. A
//       four-corner facet lists its corners in lattice order (a b across, c d across the
//       other way: a-b-d-c around it) and is taken as the two triangles (a, b, c) and
//       (d, c, b).
//   $view   <flag:8><front:8><back:8><d:8><e:8>
//       the view set of the facets whose flag is `flag`: they emit and receive through their
//       front side when front = 1 and through their back side when back = 1 (with both, the
//       facet is one surface seen from either side: use it only where every other facet
//       lies on one side of it, else its row sums above 1). d (1 to 5) is the integration
//       level: the larger, the finer the quadrature near touching and close facets. e (1 to
//       5) is the occlusion sampling level: e x e rays between each pair of triangles decide
//       which part of the pair's exchange the other facets block.
// Every facet's flag must have a $view line. Facets of the file block one another's rays
// whatever their view sets.
//
// Result file (binary, native byte order): for n facets, n rows; row j (0-based) is the
// 32-bit integer j + 1 followed by n - j 32-bit floats G[j][j] ... G[j][n-1], the upper
// triangle of G = A F (facet area times the view factor from facet j to facet k), which is
// exactly symmetric. A flat facet does not see itself (G[j][j] = 0); a bent four-corner
// facet may.
//
// Second output (text): one line per facet: its number, area and the sum of its row of F
// (1 for a facet that sees only the other facets of a closed enclosure).
// Report (text): what was read, the levels used, the time taken, and the reason of a failure.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Computes the view factors of the facets of `bulkPath` and writes the result rows to
// `resultPath`, the per-facet summary to `secondPath` and the report to `reportPath`
// (UTF-8 paths; existing files are replaced). Returns 1 on success; 0 when the bulk data
// is unreadable or malformed or a facet is degenerate; -1 when an output file cannot be
// written; -2 when memory runs out. On failure the result file is left empty or partly
// written and the report names the reason (when it can be written).
int viewfactor(const char* bulkPath, const char* secondPath, const char* resultPath,
               const char* reportPath);

// Number of threads the next calls of `viewfactor` use (values below 1 mean the processor
// count). The results do not depend on it.
void viewfactor_set_threads(int threads);

#ifdef __cplusplus
}
#endif
