// The main window: category tree, value grid, menu, toolbar, file commands
// and the picture buttons of the bottom panel.
#pragma once

#include <QMainWindow>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vault_lock.h"
#include "vault_session.h"
#include "vault_store.h"

class QAction;
class QFileDialog;
class QHBoxLayout;
class QMenu;
class QStatusBar;
class QToolBar;
class QToolButton;
class QTreeWidget;

namespace kelmora::ui {

class TClipboardCopy;
class TEarlierValuesForm;
class TImageButton;
class TPasswordGenForm;
class TPrintForm;
class TReportForm;
class TSearchForm;
class TStringGrid;
class TVaultSync;

class TMainForm : public QMainWindow, public IVaultView {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    QMenu* Datei1;
    QAction* Neu1;
    QAction* ffnen1;
    QAction* Speichernunter1;
    QAction* Drucken1;
    QAction* N1;
    QAction* Beenden1;
    // Extras: search, password generator, lock.
    QMenu* Extras1;
    QAction* Suchen1;
    QAction* Passworterzeugen1;
    QAction* Sperren1;
    QAction* Zusammenfuehren1;
    QAction* Bericht1;
    QAction* FruehereWerte1;
    QAction* VerlaufLoeschen1;
    QMenu* Hilfe1;
    QAction* berdasProgramm1;
    QToolBar* ToolBar1;
    QToolButton* ToolButton1;
    QToolButton* ToolButton2;
    QToolButton* ToolButton3;
    QTreeWidget* TreeView1;
    TStringGrid* StringGrid1;
    QWidget* Panel7;
    QToolButton* wwwBtn;
    QWidget* Panel8;
    // Each draws its normal picture (ueberbtn, EndeBtn) or its pressed one
    // (ueberBtn2, EndeBtnDown).
    TImageButton* ueberbtn;
    TImageButton* EndeBtn;
    QStatusBar* StatusBar1;

    // Made on first use, then reused: building a file dialog costs more
    // than the whole rest of start-up.
    QFileDialog& OpenDialog1();
    QFileDialog& SaveDialog1();

    int32_t CurrentCategory() const;
    int32_t CurrentEntry() const;
    // The open vault: its values, password, file and type.
    TVaultSession& Session() { return *session_; }
    std::string_view CurrentPassword() const { return session_->Password(); }
    TVaultStore& Store() { return session_->Store(); }

    void RenderGridNew();
    void FillInGridData();
    void ReadInGridData();

    void FormCreate();
    void FormResize();
    void TreeView1Change();
    bool FormCloseQuery();
    void Beenden1Click();
    void wwwBtnClick();
    void Neu1Click();
    void ffnen1Click();
    // Open for a file named on the command line: no file dialog.
    void OpenFromCommandLine(const QString& file);
    void Speichernunter1Click();
    // The paper copy for the family: what to print, then preview or printer.
    void Drucken1Click();
    void berdasProgramm1Click();
    void Suchen1Click();
    void Passworterzeugen1Click();
    void Sperren1Click();
    void Zusammenfuehren1Click();
    void Bericht1Click();
    // What the current value was before; the whole vault's history forgotten.
    void FruehereWerte1Click();
    void VerlaufLoeschen1Click();
    TEarlierValuesForm& EarlierValuesForm();
    TReportForm& ReportForm();
    TVaultSync& Sync() { return *sync_; }
    // The idle lock and the desktop's lock signals; after the first frame.
    void StartWatchingDesktop();
    TVaultLock& Lock();
    TSearchForm& SearchForm();
    TPrintForm& PrintForm();
    TPasswordGenForm& PasswordGenForm();
    // For the lock: the tree and the grid emptied and hidden behind panel,
    // or shown again as they were.
    void HideVault(QWidget* panel) override;
    void ShowVault(QWidget* panel) override;
    bool VaultHidden() const override { return vaultHidden_; }
    // Shows entry (category, entry) with the grid's cursor on value row row.
    void ShowField(int32_t category, int32_t entry, int row);
    // Copies the current value cell's text; the clipboard forgets it again.
    void CopyValue();
    TClipboardCopy& Clipboard() { return *clipboard_; }

    void ueberbtnMouseDown(int x, int y);
    void ueberbtnMouseMove(int x, int y);
    void ueberbtnMouseUp(int x, int y);
    void ueberbtnClick();
    void EndeBtnMouseDown(int x, int y);
    void EndeBtnMouseMove(int x, int y);
    void EndeBtnMouseUp(int x, int y);
    void EndeBtnClick();
    bool ueberbtnPressed() const { return ueberbtnPressed_; }
    bool EndeBtnPressed() const { return EndeBtnPressed_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OpenVaultFile(const QString& file);
    // The type, folder and name of the vault last opened or saved.
    void ProposeSaveTarget();
    void BuildMenu();
    void BuildTree();
    void BuildToolBar();
    void BuildCentre();
    void BuildBottomPanel();
    using MouseHandler = void (TMainForm::*)(int x, int y);
    TImageButton* MakeImageButton(const QString& name, const QString& pressedPicture, QPoint at,
                                  const QString& hint, const QString& accessibleName,
                                  MouseHandler down, MouseHandler move, MouseHandler up,
                                  void (TMainForm::*click)());

    std::unique_ptr<TVaultSession> session_;
    std::unique_ptr<TVaultEditor> editor_;
    bool ueberbtnPressed_ = false;
    bool EndeBtnPressed_ = false;
    TClipboardCopy* clipboard_ = nullptr;
    QFileDialog* openDialog_ = nullptr;
    QFileDialog* saveDialog_ = nullptr;
    QHBoxLayout* centreRow_ = nullptr;
    TVaultLock* lock_ = nullptr;
    TVaultSync* sync_ = nullptr;
    TSearchForm* searchForm_ = nullptr;
    TPrintForm* printForm_ = nullptr;
    TPasswordGenForm* genForm_ = nullptr;
    TReportForm* reportForm_ = nullptr;
    TEarlierValuesForm* earlierForm_ = nullptr;
    // While locked nothing may take the emptied grid for the entry's values.
    bool vaultHidden_ = false;
    // The tree as it was when it was emptied by a lock: which categories
    // were open, which node was current, how far it was scrolled; and the
    // grid's value row (the entry stays the current one while locked).
    struct TTreeView {
        std::vector<int> open;
        std::pair<int, int> current{-1, -1};
        int scroll = 0;
        int row = 1;
    } treeView_;
    void EnableVaultCommands(bool enabled);
    void RememberTreeView();
    void RestoreTreeView();
};

}  // namespace kelmora::ui

extern kelmora::ui::TMainForm* MainForm;
