// The texts of the library codes 400..416.
#include "support/library_codes.h"

// One text per code, in code order.
const char* const kLibraryCodeTexts[kLibraryCodeCount] = {
    "Erro ao abrir a porta de comunicação!",                              // kCodePortError
    "Recebendo dados do ECF, aguarde...",                                 // kCodeBlockReceived
    "Não houve retorno da impressora para o comando!",                    // kCodeNoReply
    "Falha de transmissão do comando!",                                   // kCodeNotSent
    "Arquivo não encontrado!",                                            // kCodeFileNotFound
    "Falha na geração do arquivo!",                                       // kCodeFileNotCreated
    "Falha de leitura no arquivo!",                                       // kCodeFileReadFailure
    "Gravando...",                                                        // kCodeBlockWritten
    "Memória Insuficiente",                                               // kCodeOutOfMemory
    "0",                                                                  // kCodeReadingIntoFile
    "Verifique a impressora fiscal!",                                     // kCodeCheckPrinter
    "Aplicativo encerrado!",                                              // kCodeApplicationEnding
    "Recebendo dados do ECF, aguarde...",                                 // kCodeBlockBuffered
    "",                                                                   // kCodeReadingIntoBuffer
    "Função não disponível!",                                             // kCodeNotOffered
    "Recurso de arredondamento indisponível!",                            // kCodeNoRounding
    "Gravação BLOQUEADA! entre em contato com o suporte técnico Duvra!",  // kCodeRecordingBlocked
};
