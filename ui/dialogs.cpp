/*
 * Makes each of the three dialogs only while its pointer is still null, and deletes them in
 * reverse order, nulling each pointer, so a later EnsureDialogs makes them afresh.
 */
#include "dialogs.h"

#include "AboutBoxUnit.h"
#include "CodeInUnit.h"
#include "DecodePassFUnit.h"

namespace kelmora::ui {
namespace {

// 0 stands for no remembered year; EnsureDialogs then takes the current one.
int g_startYear = 0;

}  // namespace

void RememberStartYear(int year) { g_startYear = year; }

void EnsureDialogs() {
    if (AboutBox == nullptr)
        AboutBox = new TAboutBox(nullptr, g_startYear != 0 ? g_startYear : TAboutBox::CurrentYear());
    if (CodeInForm == nullptr) CodeInForm = new TCodeInForm();
    if (DecodePassForm == nullptr) DecodePassForm = new TDecodePassForm();
}

void DeleteDialogs() {
    delete DecodePassForm;
    delete CodeInForm;
    delete AboutBox;
    DecodePassForm = nullptr;
    CodeInForm = nullptr;
    AboutBox = nullptr;
}

}  // namespace kelmora::ui
