// Fiscal files written by the sibling library from an MFD printer's memories: the Sintegra file,
// the goods and services table, the fiscal-memory reading or COTEPE file, the COTEPE file of one
// day under its SEFAZ name (ECF_GeraRegistrosCAT52MFD's detail-tape route) and the SPED records.
#pragma once
#include <cstdint>

int32_t ArquivoSintegra2004MFD(int32_t options, const char* fileName, const char* monthStart,
                               const char* yearStart, const char* monthEnd, const char* yearEnd,
                               const char* razaoSocial, const char* logradouro, const char* numero,
                               const char* complemento, const char* bairro, const char* cidade,
                               const char* uf, const char* cep, const char* telefone, const char* fax,
                               const char* contato);
int32_t TabelaMercadoriasServicos3404(const char* destination, const char* rangeStart, const char* rangeEnd);
// type "0"/"1" text reading of a fiscal-memory image, "2" COTEPE of one image, "3" COTEPE with a
// fresh detail-tape capture, "4" and above COTEPE with the detail-tape image found on disk.
int32_t ReproduzirMemoriaFiscalMFD(const char* type, const char* rangeStart, const char* rangeEnd,
                                   const char* outputFile, const char* inputFile);
int32_t GeraRegistrosCAT52MFD(const char* fiscalMemoryImage, const char* date);
int32_t GeraRegistrosSPEDMFD(const char* windowFlag, const char* captureFlag, const char* fiscalMemoryImage,
                             const char* outputFile, const char* rangeStart, const char* rangeEnd,
                             const char* profile, const char* cfop, const char* code, const char* pis,
                             const char* cofins);

// The name of the COTEPE file of one day for a model code (0: the connected printer's), a date
// (DDMMYY or DDMMYYYY) and a fabrication number; false when no name results. Until the RFD file
// names are there, a service installed by them (a null entry: none, so no name).
using SefazNameBuilder = bool (*)(int32_t modelCode, char* output, const char* date,
                                  const char* fabricationNumber);
void SetSefazNameBuilder(SefazNameBuilder builder);

// The RFD route of ECF_GeraRegistrosCAT52MFD (dot-matrix printers, whose days lie in capture
// files): the capture file of one day (days, DDMMYY) or a named one processed into its RFD file;
// above 0 when the file was made. By default the RFD files' capture-day processing; a null entry
// makes no file.
struct Cat52RfdRoute {
  int32_t (*processLatestCaptureFile)(int32_t days, const char* date);
  int32_t (*processCaptureFile)(const char* fileName);
};
void SetCat52RfdRoute(const Cat52RfdRoute& route);
const Cat52RfdRoute& CurrentCat52RfdRoute();
