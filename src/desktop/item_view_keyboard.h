#pragma once

class QAbstractItemView;

// Every list, table and tree of the program is used by the keyboard as one control of its
// window: the arrow keys move within it, and Tab and Shift+Tab (Ctrl+Tab and Ctrl+Shift+Tab
// as well) move on to the window's next and previous control, never from cell to cell. While
// it has the focus, a frame in the palette's highlight colour is drawn along its edge and
// around its current item (its whole row when rows are selected whole), as fields and
// buttons show theirs; without the focus it looks as before.
namespace orv::desktop {

// For a view that has its model and its parent already.
void useItemViewByKeyboard(QAbstractItemView& view);

}  // namespace orv::desktop
