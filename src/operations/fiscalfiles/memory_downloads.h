// The printer's memories as files through the sibling library: the detail-tape reading
// (ECF_DownloadMFD), the fiscal memory as its image and a text reading (ECF_DownloadMF), a reading
// in a chosen format (ECF_FormatoDadosMFD), and the older Sintegra report
// (ECF_RelatorioSintegraMFD), which passes its arguments on to the Sintegra file.
#pragma once
#include <cstdint>

int32_t DownloadMFD(const char* file, const char* type, const char* start, const char* end, const char* user);
int32_t DownloadMF(const char* file);
int32_t FormatoDadosMFD(const char* input, const char* output, const char* format, const char* type,
                        const char* start, const char* end, const char* user);
int32_t RelatorioSintegraMFD(int32_t kind, const char* file, const char* month, const char* year,
                             const char* companyName, const char* address, const char* number,
                             const char* complement, const char* district, const char* city,
                             const char* postalCode, const char* phone, const char* fax, const char* contact);

// ---- helpers shared with the other fiscal-file operations

// A caller's output name as the file written: a name with a drive or a leading '\' as given
// (512 characters at most), any other name inside the data directory (256 characters of it).
void DownloadOutputPath(char* path, int32_t size, const char* name);
// A caller's period date as dd/mm/yyyy: ddmmyy gives 20yy, ddmmyyy gives 2yyy (a four-digit
// year, "0101015" is 01/01/2015); other lengths are passed unchanged.
void DownloadPeriodText(char* text, int32_t size, const char* date);
// 512 when the generated files are to carry the EAD signature, else 0.
int32_t EadFlag();
