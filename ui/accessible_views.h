// What a screen reader is told about the tree, the grid and the search
// results: each is a sheet of rows and columns as a person sees it, with its
// caption row and label column as the first row and column, and the grid's
// open cell editor as one of the grid's own children.
//
// Qt's own table interfaces count the headers among their children but not
// among their rows and columns, so the desktop bridge's arithmetic from a
// child's number to its row and column lands outside the view for the last
// children; it then uses the missing cell unchecked, and the program dies
// when a screen reader asks for such a cell's extent. They also disown the
// cell editor, whose parent would be an unnamed filler the table does not
// list.
#pragma once

class QAbstractItemView;

namespace kelmora::ui {

// Presents the view to screen readers as described above.
void MakeAccessibleSheet(QAbstractItemView* view);

}  // namespace kelmora::ui
