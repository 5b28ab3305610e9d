#include "accessible_views.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <algorithm>
#include <utility>
#include <vector>

#include "accessible_line.h"
#include "accessibility.h"
#include "announcer.h"

namespace kelmora::ui {
namespace {

const char* const kSheetProperty = "kelmoraSheet";

// The label column's heading: the corner above the labels shows nothing,
// but a screen reader meets it as the first cell of the caption row.
const char16_t kCornerName[] = u"Feld";

bool IsSheet(const QObject* object) {
    return object != nullptr && object->property(kSheetProperty).toBool();
}

// The sheet whose viewport a widget is.
QAbstractItemView* SheetOfViewport(const QWidget* viewport) {
    if (viewport == nullptr) return nullptr;
    auto* view = qobject_cast<QAbstractItemView*>(viewport->parentWidget());
    return view != nullptr && IsSheet(view) && view->viewport() == viewport ? view : nullptr;
}

QWindow* WindowOf(const QWidget* widget) {
    return widget != nullptr ? widget->window()->windowHandle() : nullptr;
}

// The view while it is whole: during its destruction it is no longer one.
QAbstractItemView* Whole(QObject* view) { return qobject_cast<QAbstractItemView*>(view); }

QRect ToGlobal(const QWidget* widget, const QRect& local) {
    return QRect(widget->mapToGlobal(local.topLeft()), local.size());
}

// A view's rows and columns as a person sees them: the caption row (the
// header, also while a tree hides it) is row 0 and a table's label column
// is column 0; a tree's rows are its visible nodes from the top. Child
// number = row × columns + column, as Qt's views number the children in
// their own focus and selection events.
class TSheetLayout {
public:
    explicit TSheetLayout(const QAbstractItemView* view)
        : view_(view),
          table_(qobject_cast<const QTableView*>(view)),
          tree_(qobject_cast<const QTreeView*>(view)),
          list_(qobject_cast<const QListView*>(view)) {}

    QHeaderView* CaptionRow() const {
        if (table_ != nullptr) return table_->horizontalHeader();
        return tree_ != nullptr ? tree_->header() : nullptr;
    }
    QHeaderView* LabelColumn() const { return table_ != nullptr ? table_->verticalHeader() : nullptr; }
    int HeaderRows() const { return CaptionRow() != nullptr ? 1 : 0; }
    int HeaderColumns() const { return LabelColumn() != nullptr ? 1 : 0; }

    int Rows() const { return HeaderRows() + ItemRows(); }
    int Columns() const { return HeaderColumns() + ItemColumns(); }
    bool Contains(int row, int column) const {
        return row >= 0 && column >= 0 && row < Rows() && column < Columns();
    }

    // The item at a place of the sheet; invalid for a header or outside.
    QModelIndex ItemAt(int row, int column) const {
        const int itemRow = row - HeaderRows();
        const int itemColumn = column - HeaderColumns();
        if (Model() == nullptr || itemRow < 0 || itemColumn < 0 || itemColumn >= ItemColumns())
            return {};
        if (tree_ != nullptr) {
            QModelIndex node = FirstItem();
            for (int i = 0; i < itemRow && node.isValid(); ++i) node = tree_->indexBelow(node);
            return node.isValid() ? node.siblingAtColumn(itemColumn) : QModelIndex();
        }
        const int modelColumn = list_ != nullptr ? list_->modelColumn() : itemColumn;
        return Model()->index(itemRow, modelColumn, view_->rootIndex());
    }

    // The sheet row of an item; -1 when it is not shown (in a closed node).
    int RowOf(const QModelIndex& index) const {
        if (!index.isValid() || index.model() != Model()) return -1;
        if (tree_ != nullptr) {
            const QModelIndex wanted = index.siblingAtColumn(0);
            int row = 0;
            for (QModelIndex node = FirstItem(); node.isValid(); node = tree_->indexBelow(node), ++row)
                if (node == wanted) return HeaderRows() + row;
            return -1;
        }
        if (index.parent() != view_->rootIndex() || index.row() >= ItemRows()) return -1;
        return HeaderRows() + index.row();
    }
    int ColumnOf(const QModelIndex& index) const {
        return HeaderColumns() + (list_ != nullptr ? 0 : index.column());
    }

private:
    const QAbstractItemModel* Model() const { return view_->model(); }
    QModelIndex FirstItem() const { return Model()->index(0, 0, view_->rootIndex()); }
    int ItemRows() const {
        if (Model() == nullptr) return 0;
        if (tree_ != nullptr) {
            int rows = 0;
            for (QModelIndex node = FirstItem(); node.isValid(); node = tree_->indexBelow(node)) ++rows;
            return rows;
        }
        return Model()->rowCount(view_->rootIndex());
    }
    int ItemColumns() const {
        if (Model() == nullptr) return 0;
        return list_ != nullptr ? 1 : Model()->columnCount(view_->rootIndex());
    }

    const QAbstractItemView* view_;
    const QTableView* table_;
    const QTreeView* tree_;
    const QListView* list_;
};

enum class TPlace { Corner, Caption, Label, Item, Nowhere };

class TSheetAccessible;

// One place of the sheet: an item, a caption or label (header section), the
// corner, or nowhere (see cellAt).
class TSheetCell : public QAccessibleInterface,
                   public QAccessibleTableCellInterface,
                   public QAccessibleActionInterface {
public:
    TSheetCell(QAbstractItemView* view, TPlace place, int section, const QModelIndex& index)
        : view_(view), place_(place), section_(section), index_(index) {}

    bool Is(TPlace place, int section, const QModelIndex& index) const {
        return place_ == place && (place != TPlace::Item ? section_ == section : index_ == index);
    }
    const QAbstractItemView* View() const { return view_; }

    bool isValid() const override {
        if (Whole(view_.data()) == nullptr) return false;
        const TSheetLayout sheet(view_);
        switch (place_) {
        case TPlace::Item: return index_.isValid();
        case TPlace::Caption: return sheet.CaptionRow() != nullptr && section_ < sheet.CaptionRow()->count();
        case TPlace::Label: return sheet.LabelColumn() != nullptr && section_ < sheet.LabelColumn()->count();
        case TPlace::Corner:
        case TPlace::Nowhere: return true;
        }
        return false;
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return WindowOf(view_); }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        const QAbstractItemModel* model = view_->model();
        if (t == QAccessible::Name) {
            switch (place_) {
            case TPlace::Item: {
                const QVariant spoken = index_.data(Qt::AccessibleTextRole);
                return spoken.isValid() ? spoken.toString() : index_.data(Qt::DisplayRole).toString();
            }
            case TPlace::Caption: return model->headerData(section_, Qt::Horizontal).toString();
            case TPlace::Label: return model->headerData(section_, Qt::Vertical).toString();
            case TPlace::Corner: return QString::fromUtf16(kCornerName);
            case TPlace::Nowhere: return {};
            }
        }
        if (t == QAccessible::Description && place_ == TPlace::Item)
            return index_.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid() || !view_->isVisible()) return {};
        const TSheetLayout sheet(view_);
        switch (place_) {
        case TPlace::Item: return ToGlobal(view_->viewport(), view_->visualRect(index_));
        case TPlace::Caption: return SectionRect(sheet.CaptionRow(), section_);
        case TPlace::Label: return SectionRect(sheet.LabelColumn(), section_);
        case TPlace::Corner:
            if (sheet.CaptionRow() == nullptr || sheet.LabelColumn() == nullptr) return {};
            return ToGlobal(view_, QRect(sheet.LabelColumn()->x(), sheet.CaptionRow()->y(),
                                         sheet.LabelColumn()->width(), sheet.CaptionRow()->height()));
        case TPlace::Nowhere: return {};
        }
        return {};
    }

    QAccessible::Role role() const override {
        switch (place_) {
        case TPlace::Corner:
        case TPlace::Caption: return QAccessible::ColumnHeader;
        case TPlace::Label: return QAccessible::RowHeader;
        case TPlace::Item:
            if (qobject_cast<const QTreeView*>(view_)) return QAccessible::TreeItem;
            return QAccessible::Cell;
        case TPlace::Nowhere: return QAccessible::Cell;
        }
        return QAccessible::Cell;
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invisible = true;
            return s;
        }
        const TSheetLayout sheet(view_);
        switch (place_) {
        case TPlace::Item: {
            const Qt::ItemFlags flags = index_.flags();
            const bool selecting = view_->selectionMode() != QAbstractItemView::NoSelection;
            s.selectable = selecting && (flags & Qt::ItemIsSelectable);
            s.focusable = s.selectable;
            s.selected = view_->selectionModel() != nullptr && view_->selectionModel()->isSelected(index_);
            s.focused = view_->hasFocus() && view_->currentIndex() == index_;
            s.disabled = !(flags & Qt::ItemIsEnabled);
            s.editable = (flags & Qt::ItemIsEditable) && view_->editTriggers() != QAbstractItemView::NoEditTriggers;
            s.invisible = !view_->isVisible() || sheet.RowOf(index_) < 0 ||
                          !view_->viewport()->rect().intersects(view_->visualRect(index_));
            s.multiSelectable = view_->selectionMode() == QAbstractItemView::MultiSelection;
            s.extSelectable = view_->selectionMode() == QAbstractItemView::ExtendedSelection;
            // A choice by check box (what goes on paper) is said as one.
            if (flags & Qt::ItemIsUserCheckable) {
                const QVariant check = index_.data(Qt::CheckStateRole);
                s.checkable = true;
                s.checked = check == Qt::Checked;
                s.checkStateMixed = check == Qt::PartiallyChecked;
            }
            if (const auto* tree = qobject_cast<const QTreeView*>(view_);
                tree != nullptr && index_.model()->hasChildren(index_)) {
                s.expandable = true;
                s.expanded = tree->isExpanded(index_);
                s.collapsed = !s.expanded;
            }
            return s;
        }
        case TPlace::Caption: s.invisible = !Shown(sheet.CaptionRow()); return s;
        case TPlace::Label: s.invisible = !Shown(sheet.LabelColumn()); return s;
        case TPlace::Corner: s.invisible = !Shown(sheet.CaptionRow()) || !Shown(sheet.LabelColumn()); return s;
        case TPlace::Nowhere: s.invisible = true; return s;
        }
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
        if (t == QAccessible::ActionInterface && place_ == TPlace::Item)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface, in sheet coordinates.
    int columnExtent() const override { return place_ == TPlace::Nowhere ? 0 : 1; }
    int rowExtent() const override { return place_ == TPlace::Nowhere ? 0 : 1; }
    QList<QAccessibleInterface*> rowHeaderCells() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    int rowIndex() const override { return Coordinates().first; }
    int columnIndex() const override { return Coordinates().second; }
    bool isSelected() const override { return place_ == TPlace::Item && state().selected; }
    QAccessibleInterface* table() const override { return parent(); }

    // Choosing an item is what a click on it does; one with a check box
    // (what goes on paper) is also turned on and off, which is what tells
    // a screen reader to say its check state.
    QStringList actionNames() const override {
        QStringList names;
        if (state().selectable) names << setFocusAction();
        if (state().checkable) names << toggleAction();
        return names;
    }
    void doAction(const QString& name) override {
        if (name == toggleAction() && state().checkable) {
            const bool checked = index_.data(Qt::CheckStateRole) == Qt::Checked;
            view_->model()->setData(index_, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return;
        }
        if (name != setFocusAction() || !state().selectable) return;
        view_->setFocus(Qt::OtherFocusReason);
        view_->setCurrentIndex(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Row and column in the sheet; -1, -1 for nowhere and for an item that
    // is not shown.
    std::pair<int, int> Coordinates() const {
        if (!isValid()) return {-1, -1};
        const TSheetLayout sheet(view_);
        switch (place_) {
        case TPlace::Corner: return {0, 0};
        case TPlace::Caption: return {0, sheet.HeaderColumns() + section_};
        case TPlace::Label: return {sheet.HeaderRows() + section_, 0};
        case TPlace::Item: {
            const int row = sheet.RowOf(index_);
            return row >= 0 ? std::pair(row, sheet.ColumnOf(index_)) : std::pair(-1, -1);
        }
        case TPlace::Nowhere: break;
        }
        return {-1, -1};
    }
    static bool Shown(const QHeaderView* header) { return header != nullptr && !header->isHidden(); }
    static QRect SectionRect(const QHeaderView* header, int section) {
        if (!Shown(header)) return {};
        const int at = header->sectionViewportPosition(section);
        const int size = header->sectionSize(section);
        const QRect local = header->orientation() == Qt::Horizontal
                                ? QRect(at, 0, size, header->height())
                                : QRect(0, at, header->width(), size);
        return ToGlobal(header->viewport(), local);
    }

    QPointer<QAbstractItemView> view_;
    const TPlace place_;
    const int section_;
    const QPersistentModelIndex index_;
};

class TSheetAccessible : public QAccessibleObject, public QAccessibleTableInterface {
public:
    explicit TSheetAccessible(QAbstractItemView* view) : QAccessibleObject(view) {}
    ~TSheetAccessible() override {
        for (QAccessible::Id id : cells_) QAccessible::deleteAccessibleInterface(id);
        if (nowhere_ != 0) QAccessible::deleteAccessibleInterface(nowhere_);
    }

    QAbstractItemView* View() const { return static_cast<QAbstractItemView*>(object()); }

    // The cell of a place, made once and kept while it is there.
    QAccessibleInterface* Cell(TPlace place, int section, const QModelIndex& index) const {
        Prune();
        for (QAccessible::Id id : cells_) {
            auto* cell = static_cast<TSheetCell*>(QAccessible::accessibleInterface(id));
            if (cell->Is(place, section, index)) return cell;
        }
        auto* cell = new TSheetCell(View(), place, section, index);
        cells_.push_back(QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    QAccessibleInterface* CellAtPlace(int row, int column) const {
        const TSheetLayout sheet(View());
        const bool captionRow = row < sheet.HeaderRows();
        const bool labelColumn = column < sheet.HeaderColumns();
        if (captionRow && labelColumn) return Cell(TPlace::Corner, 0, {});
        if (captionRow) return Cell(TPlace::Caption, column - sheet.HeaderColumns(), {});
        if (labelColumn) return Cell(TPlace::Label, row - sheet.HeaderRows(), {});
        return Cell(TPlace::Item, 0, sheet.ItemAt(row, column));
    }
    QAccessibleInterface* CellOf(const QModelIndex& index) const {
        const TSheetLayout sheet(View());
        const int row = sheet.RowOf(index);
        return row >= 0 ? CellAtPlace(row, sheet.ColumnOf(index)) : nullptr;
    }

    bool isValid() const override { return Whole(object()) != nullptr; }
    QWindow* window() const override { return WindowOf(View()); }
    QAccessibleInterface* parent() const override {
        QObject* above = View()->parentWidget();
        return QAccessible::queryAccessibleInterface(above != nullptr ? above : qApp);
    }
    int childCount() const override {
        const TSheetLayout sheet(View());
        return sheet.Rows() * sheet.Columns() + static_cast<int>(Editors().size());
    }
    QAccessibleInterface* child(int index) const override {
        const TSheetLayout sheet(View());
        const int places = sheet.Rows() * sheet.Columns();
        if (index < 0) return nullptr;
        if (index < places) return CellAtPlace(index / sheet.Columns(), index % sheet.Columns());
        const std::vector<QWidget*> editors = Editors();
        const auto k = static_cast<size_t>(index - places);
        return k < editors.size() ? QAccessible::queryAccessibleInterface(editors[k]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr) return -1;
        const TSheetLayout sheet(View());
        if (const auto* cell = dynamic_cast<const TSheetCell*>(child)) {
            const int row = cell->View() == View() ? cell->rowIndex() : -1;
            return row >= 0 ? row * sheet.Columns() + cell->columnIndex() : -1;
        }
        const std::vector<QWidget*> editors = Editors();
        const auto at = std::find(editors.begin(), editors.end(), child->object());
        if (at == editors.end()) return -1;
        return sheet.Rows() * sheet.Columns() + static_cast<int>(at - editors.begin());
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QAbstractItemView* view = View();
        const QPoint global(x, y);
        for (QWidget* editor : Editors())
            if (editor->rect().contains(editor->mapFromGlobal(global)))
                return QAccessible::queryAccessibleInterface(editor);
        const TSheetLayout sheet(view);
        const QPoint at = view->mapFromGlobal(global);
        QHeaderView* caption = sheet.CaptionRow();
        QHeaderView* labels = sheet.LabelColumn();
        const bool inCaption = caption != nullptr && !caption->isHidden() && at.y() >= caption->y() &&
                               at.y() < caption->geometry().bottom() + 1;
        const bool inLabels = labels != nullptr && !labels->isHidden() && at.x() >= labels->x() &&
                              at.x() < labels->geometry().right() + 1;
        if (inCaption && inLabels) return Cell(TPlace::Corner, 0, {});
        if (inCaption) {
            const int section = caption->logicalIndexAt(caption->mapFrom(view, at));
            return section >= 0 ? Cell(TPlace::Caption, section, {}) : nullptr;
        }
        if (inLabels) {
            const int section = labels->logicalIndexAt(labels->mapFrom(view, at));
            return section >= 0 ? Cell(TPlace::Label, section, {}) : nullptr;
        }
        return CellOf(view->indexAt(view->viewport()->mapFromGlobal(global)));
    }
    QAccessibleInterface* focusChild() const override {
        for (QWidget* editor : Editors())
            if (editor->hasFocus()) return QAccessible::queryAccessibleInterface(editor);
        return CellOf(View()->currentIndex());
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return View()->accessibleName();
        if (t == QAccessible::Description) return View()->accessibleDescription();
        return {};
    }
    QRect rect() const override {
        QAbstractItemView* view = View();
        return view->isVisible() ? ToGlobal(view, view->rect()) : QRect();
    }
    // A list is a table of one column: a screen reader walks every item of
    // a list each time a field beside it changes (to find stray labels),
    // which with a few hundred results takes longer than the desktop
    // bridge waits for it to answer a key; tables and trees it leaves out.
    QAccessible::Role role() const override {
        if (qobject_cast<const QTreeView*>(View())) return QAccessible::Tree;
        return QAccessible::Table;
    }
    QAccessible::State state() const override {
        QAbstractItemView* view = View();
        QAccessible::State s;
        s.focusable = view->focusPolicy() != Qt::NoFocus;
        s.focused = view->hasFocus();
        s.invisible = !view->isVisible();
        s.disabled = !view->isEnabled();
        s.multiSelectable = view->selectionMode() == QAbstractItemView::MultiSelection;
        s.extSelectable = view->selectionMode() == QAbstractItemView::ExtendedSelection;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return nullptr;
    }

    // QAccessibleTableInterface, in sheet coordinates.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // The desktop bridge uses this answer unchecked in several calls a
    // screen reader may make with any numbers: a place outside the sheet is
    // answered with a cell that says it is nowhere (row and column -1),
    // never with no cell at all, on which the program would die.
    QAccessibleInterface* cellAt(int row, int column) const override {
        if (TSheetLayout(View()).Contains(row, column)) return CellAtPlace(row, column);
        if (nowhere_ == 0)
            nowhere_ = QAccessible::registerAccessibleInterface(new TSheetCell(View(), TPlace::Nowhere, 0, {}));
        return QAccessible::accessibleInterface(nowhere_);
    }
    int selectedCellCount() const override { return static_cast<int>(selectedCells().size()); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        if (View()->selectionModel() == nullptr) return cells;
        for (const QModelIndex& index : View()->selectionModel()->selectedIndexes())
            if (QAccessibleInterface* cell = CellOf(index)) cells.append(cell);
        return cells;
    }
    QString columnDescription(int column) const override {
        return TSheetLayout(View()).Contains(0, column) ? CellAtPlace(0, column)->text(QAccessible::Name) : QString();
    }
    QString rowDescription(int row) const override {
        const TSheetLayout sheet(View());
        if (sheet.HeaderColumns() == 0 || !sheet.Contains(row, 0)) return {};
        return CellAtPlace(row, 0)->text(QAccessible::Name);
    }
    int selectedColumnCount() const override { return static_cast<int>(selectedColumns().size()); }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    int columnCount() const override { return TSheetLayout(View()).Columns(); }
    int rowCount() const override { return TSheetLayout(View()).Rows(); }
    QList<int> selectedColumns() const override {
        QList<int> columns;
        const TSheetLayout sheet(View());
        for (int c = sheet.HeaderColumns(); c < sheet.Columns(); ++c)
            if (isColumnSelected(c)) columns.append(c);
        return columns;
    }
    QList<int> selectedRows() const override {
        QList<int> rows;
        const TSheetLayout sheet(View());
        for (int r = sheet.HeaderRows(); r < sheet.Rows(); ++r)
            if (isRowSelected(r)) rows.append(r);
        return rows;
    }
    bool isColumnSelected(int column) const override {
        const QModelIndex first = FirstItemOfColumn(column);
        return first.isValid() && View()->selectionModel() != nullptr &&
               View()->selectionModel()->isColumnSelected(first.column(), first.parent());
    }
    bool isRowSelected(int row) const override {
        const QModelIndex first = FirstItemOfRow(row);
        return first.isValid() && View()->selectionModel() != nullptr &&
               View()->selectionModel()->isRowSelected(first.row(), first.parent());
    }
    bool selectRow(int row) override { return Select(FirstItemOfRow(row), QItemSelectionModel::Rows, true); }
    bool selectColumn(int column) override {
        return Select(FirstItemOfColumn(column), QItemSelectionModel::Columns, true);
    }
    bool unselectRow(int row) override { return Select(FirstItemOfRow(row), QItemSelectionModel::Rows, false); }
    bool unselectColumn(int column) override {
        return Select(FirstItemOfColumn(column), QItemSelectionModel::Columns, false);
    }
    // Places are looked up afresh on every question; cells whose item or
    // section is gone are let go.
    void modelChange(QAccessibleTableModelChangeEvent*) override { Prune(); }

private:
    // The open cell editor (a view shows it as a child of its viewport), and
    // the view's own context menu while it is open: a menu is a window of
    // its own, which no part of the program's accessibility tree would list.
    std::vector<QWidget*> Editors() const {
        std::vector<QWidget*> editors;
        for (QWidget* w : View()->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!w->isHidden()) editors.push_back(w);
        for (QMenu* menu : View()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
            if (menu->isVisible()) editors.push_back(menu);
        return editors;
    }
    void Prune() const {
        cells_.erase(std::remove_if(cells_.begin(), cells_.end(),
                                    [](QAccessible::Id id) {
                                        QAccessibleInterface* cell = QAccessible::accessibleInterface(id);
                                        if (cell != nullptr && cell->isValid()) return false;
                                        if (cell != nullptr) QAccessible::deleteAccessibleInterface(id);
                                        return true;
                                    }),
                     cells_.end());
    }
    QModelIndex FirstItemOfRow(int row) const {
        const TSheetLayout sheet(View());
        return sheet.ItemAt(row, sheet.HeaderColumns());
    }
    QModelIndex FirstItemOfColumn(int column) const {
        return TSheetLayout(View()).ItemAt(TSheetLayout(View()).HeaderRows(), column);
    }
    bool Select(const QModelIndex& index, QItemSelectionModel::SelectionFlags whole, bool select) {
        QAbstractItemView* view = View();
        QItemSelectionModel* selection = view->selectionModel();
        if (!index.isValid() || selection == nullptr || view->selectionMode() == QAbstractItemView::NoSelection)
            return false;
        if (select && view->selectionMode() == QAbstractItemView::SingleSelection) selection->clearSelection();
        selection->select(index, whole | (select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect));
        return true;
    }

    mutable std::vector<QAccessible::Id> cells_;
    mutable QAccessible::Id nowhere_ = 0;
};

// The headers of a place are the label-column cell of its row and the
// caption-row cell of its column; a header is its own, so the bridge's
// "header of row n" (the row header of the cell at n, 0) finds the label.
QList<QAccessibleInterface*> TSheetCell::rowHeaderCells() const {
    const int row = rowIndex();
    if (row < 0 || !Shown(TSheetLayout(view_).LabelColumn())) return {};
    auto* table = dynamic_cast<TSheetAccessible*>(parent());
    if (table == nullptr) return {};
    return {table->CellAtPlace(row, 0)};
}

QList<QAccessibleInterface*> TSheetCell::columnHeaderCells() const {
    const int column = columnIndex();
    if (column < 0 || !Shown(TSheetLayout(view_).CaptionRow())) return {};
    auto* table = dynamic_cast<TSheetAccessible*>(parent());
    if (table == nullptr) return {};
    return {table->CellAtPlace(0, column)};
}

// A cell editor, announced as a child of its sheet (not of the viewport,
// which no screen reader can place).
class TCellEditorAccessible : public TLineAccessible {
public:
    using TLineAccessible::TLineAccessible;

    QAccessibleInterface* parent() const override {
        if (QAbstractItemView* view = SheetOfViewport(widget()->parentWidget()))
            return QAccessible::queryAccessibleInterface(view);
        return TLineAccessible::parent();
    }
};

// Qt's widgets behind what a sheet presents: the viewport that holds the
// cells, the header views, the corner button (disabled here) and the
// frames around the scroll bars. No sheet lists them, but the events of
// their showing carry them to a screen reader, which is told they are not
// there. The scroll bars themselves are controls and keep their own.
class THiddenPart : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        return s;
    }
};

bool IsHiddenPart(const QWidget* widget) {
    const QWidget* sheet = widget->parentWidget();
    while (sheet != nullptr && !IsSheet(sheet)) sheet = sheet->parentWidget();
    const auto* view = qobject_cast<const QAbstractItemView*>(sheet);
    // A window of the view's own (its context menu) is no part of it.
    if (view == nullptr || qobject_cast<const QScrollBar*>(widget) != nullptr || widget->isWindow())
        return false;
    // What is inside the viewport (an editor) is presented as itself.
    return widget == view->viewport() || !view->viewport()->isAncestorOf(widget);
}

QAccessibleInterface* SheetFactory(const QString&, QObject* object) {
    if (IsSheet(object))
        if (auto* view = qobject_cast<QAbstractItemView*>(object)) return new TSheetAccessible(view);
    if (auto* edit = qobject_cast<QLineEdit*>(object); edit != nullptr && SheetOfViewport(edit->parentWidget()))
        return new TCellEditorAccessible(edit);
    if (auto* widget = qobject_cast<QWidget*>(object); widget != nullptr && IsHiddenPart(widget))
        return new THiddenPart(widget);
    return nullptr;
}

// An interface Qt made before the view became a sheet (giving a widget a
// name or a state asks for one) is replaced by the sheet's.
template <typename Ours>
void ReplaceInterface(QObject* object) {
    QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(object);
    if (existing != nullptr && dynamic_cast<Ours*>(existing) == nullptr)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

// When the view itself takes the focus, Qt tells screen readers only of
// the view ("tree", "table"); the place in it (the current node or cell)
// is told too, as when the current place moves. A node opened or closed by
// the user is said as well: the desktop bridge passes no such change on.
class TSpokenPlace : public QObject {
public:
    explicit TSpokenPlace(QAbstractItemView* view) : QObject(view), view_(view) {
        view->installEventFilter(this);
        if (auto* tree = qobject_cast<QTreeView*>(view)) {
            connect(tree, &QTreeView::expanded, this,
                    [this](const QModelIndex& index) { SayNode(index, QStringLiteral("ausgeklappt")); });
            connect(tree, &QTreeView::collapsed, this,
                    [this](const QModelIndex& index) { SayNode(index, QStringLiteral("eingeklappt")); });
        }
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // After Qt's own word about the view, which follows this event.
        if (event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, this, [this] { TellCurrent(); });
        return false;
    }

private:
    void TellCurrent() {
        if (!QAccessible::isActive() || !view_->hasFocus()) return;
        const QModelIndex current = view_->currentIndex();
        const TSheetLayout sheet(view_);
        const int row = sheet.RowOf(current);
        if (row < 0) return;
        QAccessibleEvent focus(view_, QAccessible::Focus);
        focus.setChild(row * sheet.Columns() + sheet.ColumnOf(current));
        QAccessible::updateAccessibility(&focus);
    }
    void SayNode(const QModelIndex& index, const QString& what) {
        if (view_->hasFocus()) Announce(view_, index.data().toString() + QLatin1Char(' ') + what);
    }

    QAbstractItemView* view_;
};

}  // namespace

void MakeAccessibleSheet(QAbstractItemView* view) {
    static const bool installed = [] {
        QAccessible::installFactory(SheetFactory);
        return true;
    }();
    (void)installed;
    FilterEventsForScreenReaders();
    view->setProperty(kSheetProperty, true);
    ReplaceInterface<TSheetAccessible>(view);
    new TSpokenPlace(view);
    for (QWidget* part : view->findChildren<QWidget*>())
        if (IsHiddenPart(part)) ReplaceInterface<THiddenPart>(part);
    view->verticalScrollBar()->setAccessibleName(QStringLiteral("Vertikale Bildlaufleiste"));
    view->horizontalScrollBar()->setAccessibleName(QStringLiteral("Horizontale Bildlaufleiste"));
}

}  // namespace kelmora::ui
