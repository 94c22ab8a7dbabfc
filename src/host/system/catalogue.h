// SPDX-License-Identifier: MIT
// The translations compiled in from po/*.po (tools/po_catalogue.py writes them at build
// time), each sorted by its English text in byte order for a binary search.
#pragma once

#include <span>

namespace drops::host::system {

struct CatalogueEntry {
  const char* id;    // the English text
  const char* text;  // its translation
};

std::span<const CatalogueEntry> japanese_catalogue();

}  // namespace drops::host::system
