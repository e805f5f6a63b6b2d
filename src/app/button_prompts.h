#pragma once
// The prompt behind each of the five button-code labels: ask until the answer is
// a number that no partner label of the same group holds, then show it as typed.
// Cancel, Esc or the close box leave the label as it was.
#include <QString>
#include <vector>

class QLabel;

namespace vornic::app {

class Dialogs;

inline const QString kMouseButtonPrompt = QStringLiteral(
    "Please specify the joystick button number you want to use to emulate a left mouse click "
    "(Use the joystick test to check the numbers of the buttons):");
inline const QString kIncreasePrompt = QStringLiteral(
    "Please specify the joystick button number you want to use to increase the number of steps of "
    "the mouse:");
inline const QString kDecreasePrompt = QStringLiteral(
    "Please specify the joystick button number you want to use to decrease the number of steps of "
    "the mouse:");
inline const QString kMouseConflict = QStringLiteral(
    "Don't you agree with me that assigning the same joy button to two mouse buttons is a dumb "
    "thing to do?");
inline const QString kStepsConflict = QStringLiteral(
    "You can't assign the joy button to increase and decrease the amount of steps the mouse will "
    "do!");
inline const QString kOnlyNumbers = QStringLiteral("Only numbers please.....");
// The controller reports 0 while no button is pressed, so a code of 0 never acts.
inline const QString kZeroIsNoButton = QStringLiteral(
    "A button code of 0 means no button: the controller reports 0 while nothing is pressed, so "
    "this code will never act.");

// The loop ends with a valid answer or a cancelled box, and gives up when stop
// becomes true (the program is ending), leaving the label as it was.
void promptForButtonCode(Dialogs& dialogs, QLabel* label, const std::vector<QLabel*>& partners,
                         const QString& prompt, const QString& conflictMessage, const bool& stop);

}  // namespace vornic::app
