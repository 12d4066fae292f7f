#pragma once

#include <libxml/tree.h>

// A transform's result as writing it out and reading it back would give it, where the text
// that the stylesheet wrote unescaped stands only among the children of the result's element:
// only that text is read as markup, and the other children are moved into place.
namespace orv::xml::internal {

// True when unescaped text stands only among the children of the document element.
bool unescapedTextOnlyAtTop(xmlNode* root);

// Reads the unescaped text among the root's children as markup, in place; false when it is
// not well-formed.
bool readBackTopLevelMarkup(xmlDoc* result);

}  // namespace orv::xml::internal
