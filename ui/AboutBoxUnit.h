// The information dialog: picture, maker's texts and the current year.
#pragma once

#include <QDialog>
#include <QFrame>

class QLabel;
class QPushButton;

namespace kelmora::ui {

// A panel with a lowered outer and a raised inner bevel.
class TBevelPanel : public QFrame {
    Q_OBJECT
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    // The year goes into the notice line once, when the dialog is made.
    explicit TAboutBox(QWidget* parent = nullptr, int year = CurrentYear());

    static int CurrentYear();
    // Replaces the first "XXXX" of text with the year.
    static QString ReplaceYearPlaceholder(QString text, int year);
    static const QString& NoticeTemplate();

    TBevelPanel* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Copyright;
    QLabel* Comments;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QPushButton* BitBtnXP1;
    QPushButton* BitBtn1;

    void FormCreate(int year);
    void BitBtnXP1Click();

protected:
    // Each showing starts on OK, however the last one ended.
    void showEvent(QShowEvent* event) override;
};

}  // namespace kelmora::ui

extern kelmora::ui::TAboutBox* AboutBox;
