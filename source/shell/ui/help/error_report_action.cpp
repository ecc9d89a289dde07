/*
 * Registers the error-report action: it brings up the online help window and navigates it to the
 * URL in the call's text. The QPointer becomes null once the window is destroyed, after which the
 * action does nothing but still answers 0.
 */
#include "shell/ui/help/error_report_action.h"

#include <QPointer>
#include <QUrl>

#include "engine/core/prompt_kind_table.h"
#include "shell/ui/help/online_help_window.h"
#include "shell/ui/prompt/qt_prompt_service.h"

void RegisterErrorReportAction(CQtPromptService& service, COnlineHelpDlg& helpWindow) {
  QPointer<COnlineHelpDlg> window = &helpWindow;
  service.RegisterAction(PROMPT_ERROR_REPORT, [window](PromptCall& call) {
    if (window) {
      window->ShowWindow();
      window->Navigate(QUrl(QString::fromStdString(call.text)));
    }
    return 0;
  });
}
