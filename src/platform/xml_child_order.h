#pragma once

#include "platform/xml.h"

// Puts the child elements of a document's element in the order a stylesheet chooses, moving
// them rather than copying them: a stylesheet that copies every child into its order holds
// a second tree of them all beside the first, where this holds one number a child.
namespace orv::xml {

// Each child is marked, for the time of the transform, with an attribute of the name
// markName holding its position (0, 1, ...); the stylesheet writes, as text, the marks of
// the children in its order, each followed by a space. The children then stand in that
// order, the marks gone. False, and the document as it was, when there is no child, a child
// is anything but an element named childName without attributes, or the text is not every
// position once.
bool orderChildElements(const Stylesheet& order, Document& document, const char* childName, const char* markName);

}  // namespace orv::xml
