#pragma once

#include "qr_widgets/common/outlined_field.h"

class QToolButton;

// An outlined field for a secret (password, PIN, passphrase): the input hidden behind "•",
// optionally a trailing eye button that shows it in clear and back ("Show password" /
// "Hide password"), optionally digits only, and the error text under the field.
class SecretField : public OutlinedField {
    Q_OBJECT
public:
    explicit SecretField(const QString &label, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    // Typed characters other than decimal digits are refused.
    void setDigitsOnly(bool digitsOnly);
    void setRevealable(bool revealable);
    bool isRevealed() const { return m_revealed; }
    void setRevealed(bool revealed);
    void setError(const QString &text) { showError(text); }
    HintLineEdit *lineEdit() const { return m_edit; }
    QToolButton *revealButton() const { return m_reveal; }
    // Overwrites the typed text before the field goes away.
    void wipe();

signals:
    // Every change the user makes.
    void edited(const QString &text);
    // Enter / the keyboard's done action.
    void submitted();

protected:
    void applyLook() override;

private:
    void updateReveal();

    HintLineEdit *m_edit;
    EditFilterValidator *m_validator;
    QToolButton *m_reveal;
    bool m_digitsOnly = false;
    bool m_revealed = false;
};
