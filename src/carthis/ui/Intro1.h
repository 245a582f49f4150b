// The welcome variant of the start screen: a picture and a next button, shown once.
#pragma once

#include "IntroForm.h"

class TfrmIntro1 : public TfrmIntro
{
public:
    explicit TfrmIntro1(QWidget *aParent = nullptr);
    int Variant() const override { return 1; }
    /// \brief The bits left once this screen has closed (its own bit cleared).
    int WhatNext() const { return fWhatNext; }

protected:
    bool TextAddress(QString &aUrl) override;
    bool BackgroundAddress(QString &aUrl) override;
    bool ButtonAddress(QString &aUrl) override;
    void FormClose() override;

private:
    int fWhatNext = 0;
};
