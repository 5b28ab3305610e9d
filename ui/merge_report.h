// "Zusammengeführt": which places took their value from the other file,
// places only, never values; read by screen readers as a list.
#pragma once

#include <QDialog>
#include <cstdint>
#include <vector>

class QDialogButtonBox;
class QLabel;
class QListWidget;

namespace kelmora::ui {

class TMergeReportForm : public QDialog {
    Q_OBJECT
public:
    explicit TMergeReportForm(QWidget* parent = nullptr);

    // text says what happened; places are value numbers.
    void Start(const QString& text, const std::vector<int32_t>& places);

    QLabel* Text = nullptr;
    QListWidget* Places = nullptr;
    QDialogButtonBox* Buttons = nullptr;
};

}  // namespace kelmora::ui
