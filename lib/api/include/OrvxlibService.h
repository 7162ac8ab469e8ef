/* Orvxlib service functions: a look below the device functions of Orvxlib.h, for diagnostic
 * tools such as orvx. They reach the master inside the library (its registers, state reads,
 * SDO information, error list and frames); like the ORVX_* functions they return a status of the
 * one list in Orvxlib.h and write results only through the caller's pointers. Device numbers are
 * those of Orvxlib.h; every function but ORVXS_GetCodeText and ORVXS_SetCaptureFile needs a
 * successful ORVX_Init (51 otherwise) and a device number below the device count (2 otherwise).
 */
#ifndef ORVXLIB_SERVICE_H
#define ORVXLIB_SERVICE_H

#include "Orvxlib.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Size of the text buffers below (names, code texts, error lines). */
#define ORVXS_TEXT_SIZE 128

/* What ORVXS_GetCodeText explains. */
#define ORVXS_AL_STATUS_CODE 0 /* an AL status code (register 0x0134) */
#define ORVXS_SDO_ABORT_CODE 1 /* a CoE SDO abort code */

/* Writes the text of `code` (at most 127 characters and a NUL; "Unknown" for a code without
 * one). Returns 0, 56 unknown kind or null pointer. */
ORVX_API int16_t ORVXS_GetCodeText(int32_t kind, uint32_t code, char* text);

/* Reads the device's AL status (register 0x0130) and AL status code (0x0134) now. Returns 0,
 * 4 the slave did not answer, 56 null pointer. */
ORVX_API int16_t ORVXS_GetDeviceState(uint32_t device, uint16_t* alStatus, uint16_t* alStatusCode);

/* Requests `state` (1 INIT, 2 PRE-OP, 4 SAFE-OP) from every slave and waits until they are in
 * it or 2 s have passed; OP comes with cyclic operation (ORVX_StartDeviceOpTask). Whether each
 * slave got there, ORVXS_GetDeviceState tells. Returns 0, 56 another state or cyclic operation
 * is running, 51 no ORVX_Init. */
ORVX_API int16_t ORVXS_RequestState(uint16_t state);

/* Reads or writes `length` (1 to 1024) bytes of the device's controller memory from `address`
 * (registers and process RAM). Returns 0, 4 the slave did not answer, 56 length out of range,
 * address + length above 0x10000 or null pointer. */
ORVX_API int16_t ORVXS_ReadRegister(uint32_t device, uint16_t address, uint16_t length,
                                    uint8_t* data);
ORVX_API int16_t ORVXS_WriteRegister(uint32_t device, uint16_t address, uint16_t length,
                                     const uint8_t* data);

/* How a device hangs in the segment, as the scan found it. */
typedef struct OrvxsLinkInfo {
  int32_t parent;      /* device number of the slave it hangs on, -1 for the master */
  uint8_t parentPort;  /* the parent's port (0 to 3) that leads to it */
  uint8_t entryPort;   /* its own port facing the master */
  uint8_t activePorts; /* bit n: port n has a link */
  uint8_t lost;        /* 1 while the supervision misses it */
  uint32_t losses;     /* how often the supervision found it gone since ORVX_Init */
} OrvxsLinkInfo;

/* Writes the device's place in the topology. Returns 0, 56 null pointer. */
ORVX_API int16_t ORVXS_GetDeviceLink(uint32_t device, OrvxsLinkInfo* link);

/* Figures of the cyclic exchange. */
typedef struct OrvxsCycleFigures {
  int32_t lastWorkingCounter;     /* of the latest cycle */
  int32_t expectedWorkingCounter; /* of a complete cycle */
  uint32_t shortCycles;           /* cycles in a row with a short working counter */
  uint8_t busFault;               /* 1 after the short cycles passed the tolerance */
  uint8_t running;                /* 1 while cyclic operation runs */
} OrvxsCycleFigures;

/* Writes the figures of the cyclic exchange. Returns 0, 56 null pointer. */
ORVX_API int16_t ORVXS_GetCycleFigures(OrvxsCycleFigures* figures);

/* Writes the working-counter share the device adds to a complete cycle: 1 per mapped direction
 * that it reads or writes in a read-write exchange (outputs count 2, inputs 1). Returns 0,
 * 56 null pointer. */
ORVX_API int16_t ORVXS_GetDeviceWorkingCounter(uint32_t device, int32_t* share);

/* Takes the oldest entry of the master's error list and writes it as one line (no newline);
 * writes an empty text when the list is empty. Returns 0, 56 null pointer. */
ORVX_API int16_t ORVXS_PopErrorText(char* text);

/* Reads the device's versions as ORVX_GetDeviceVersion does and, when the slave aborted the
 * transfer (63), writes its abort code (0 otherwise). Returns as ORVX_GetDeviceVersion. */
ORVX_API int16_t ORVXS_GetDeviceVersion(uint32_t device, char* hardware, char* software,
                                        int32_t* abortCode);

/* ---- The object dictionary through CoE SDO information ----
 * Each returns 0, 62 no answer, 63 the slave answered with an error (its code in `errorCode`
 * when given, 0 otherwise), 58 the device has no mailbox, 56 null pointer. */

/* Writes up to `capacity` object indexes of the device's dictionary and their total count. */
ORVX_API int16_t ORVXS_GetObjectList(uint32_t device, uint16_t* indexes, uint16_t capacity,
                                     uint16_t* count, int32_t* errorCode);

typedef struct OrvxsObjectInfo {
  uint16_t dataType;   /* CoE data type index (0x0007 UNSIGNED32, ...) */
  uint8_t objectCode;  /* 7 variable, 8 array, 9 record */
  uint8_t maxSubIndex; /* highest sub-index */
  char name[ORVXS_TEXT_SIZE];
} OrvxsObjectInfo;

typedef struct OrvxsEntryInfo {
  uint16_t dataType;
  uint16_t bitLength;
  uint16_t access; /* bits 0-2 read in PRE-OP/SAFE-OP/OP, 3-5 write in the same, 6 RxPDO map,
                      7 TxPDO map */
  uint8_t valueInfo;
  char name[ORVXS_TEXT_SIZE];
} OrvxsEntryInfo;

/* Describes object `index`. */
ORVX_API int16_t ORVXS_GetObjectInfo(uint32_t device, uint16_t index, OrvxsObjectInfo* info,
                                     int32_t* errorCode);
/* Describes sub-index `subIndex` of object `index`. */
ORVX_API int16_t ORVXS_GetEntryInfo(uint32_t device, uint16_t index, uint8_t subIndex,
                                    OrvxsEntryInfo* info, int32_t* errorCode);

/* ---- Traffic capture ----
 * Every frame the library sends or receives on an adapter opened after this call (ORVX_Init) is
 * written to `path` as a pcap file (Ethernet link type), until the adapter is closed. A null
 * `path` ends capturing for adapters opened later. Call it while no adapter is open.
 * Returns 0, 56 the file cannot be created. */
ORVX_API int16_t ORVXS_SetCaptureFile(const char* path);

#ifdef __cplusplus
}
#endif

#endif /* ORVXLIB_SERVICE_H */
