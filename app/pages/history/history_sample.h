#pragma once

#include "pages/history/history_page_vm.h"

class HistoryPage;

// A fixed History.log and data log, for the screenshot states of the history page
// (without a gateway there is nothing to fetch).
QString historySampleText();
LoadedDataLog historySampleLog();
// The sample shown on `page`: History.log in the list, D1.log in the chart.
void showHistorySample(HistoryPage *page);
