// "Frühere Werte": what one value was before, newest first. Secrets are
// listed masked; each can be copied the protected way or brought back (a
// new change, saved with the next save), and the value's history can be
// forgotten.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "secure_memory.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace kelmora::ui {

class TEarlierValuesForm : public QDialog {
    Q_OBJECT
public:
    explicit TEarlierValuesForm(QWidget* parent = nullptr);
    ~TEarlierValuesForm() override;

    // place names the value; its texts are copied into locked memory of
    // the dialog's own. forget forgets the value's history when asked to.
    void Start(const QString& place, const std::vector<std::string_view>& values, bool secret,
               std::function<void()> forget);
    // The text chosen to be brought back, once the dialog was accepted.
    std::optional<std::string_view> Chosen() const;
    // Wipes and drops what is shown and kept.
    void Forget();

    QLabel* Caption = nullptr;
    QListWidget* Values = nullptr;
    QPushButton* CopyBtn = nullptr;
    QPushButton* RestoreBtn = nullptr;
    QPushButton* ForgetBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

signals:
    // "Kopieren": the chosen text, for the protected clipboard.
    void CopyRequested(const QString& text);

private:
    void Fill();
    int CurrentIndex() const;

    std::vector<TSecret> texts_;
    int chosen_ = -1;
    bool secret_ = false;
    std::function<void()> forget_;
};

}  // namespace kelmora::ui
