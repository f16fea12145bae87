/*
 * A TCG plug-in for QEMU's user-mode emulators (plug-in interface of QEMU 7.2,
 * API version 1) that counts the guest instructions a program executes, for
 * counting the instructions of the call cycle on the ARM target
 * (scripts/check-cycle-instructions build/armv7). It is built for the build
 * machine, as QEMU loads it into itself, never for the target.
 *
 *   qemu-arm -plugin libkov_instruction_count.so,out=FILE PROGRAM ARGS...
 *
 * writes the number of guest instructions executed to FILE once the program
 * ends ("instructions N"). With `functions=on` every instruction has a counter
 * of its own, and FILE gets one line per function after that, most executed
 * first: the instructions executed in it and its name. QEMU names the
 * functions of the main program from its symbol table; code it has no name
 * for (that of the shared libraries, which the guest's loader maps) is listed
 * by the lowest address counted in each 4 KiB page of it, which
 * scripts/check-cycle-instructions --functions looks up in the libraries.
 *
 * Every instruction translated gets an inline addition of 1 to its counter,
 * run by the generated code itself: exact for every instruction that executes,
 * also where a block is left half way (a system call, a fault). The additions
 * are not atomic: the count is exact for programs that run one thread.
 *
 * Debian's QEMU ships no plug-in header, so the few declarations of QEMU's
 * public plug-in interface used here are written out below, as that interface
 * defines them (include/qemu/qemu-plugin.h of QEMU 7.2).
 */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* ---- QEMU's plug-in interface (the part this plug-in uses) ---- */

#define QEMU_PLUGIN_EXPORT __attribute__((visibility("default")))
#define QEMU_PLUGIN_VERSION 1

typedef uint64_t qemu_plugin_id_t;

typedef struct qemu_info_t {
    const char* target_name;
    struct {
        int min;
        int cur;
    } version;
    bool system_emulation;
    union {
        struct {
            int smp_vcpus;
            int max_vcpus;
        } system;
    };
} qemu_info_t;

struct qemu_plugin_tb;
struct qemu_plugin_insn;

enum qemu_plugin_op {
    QEMU_PLUGIN_INLINE_ADD_U64,
};

typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void* userdata);
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb* tb);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void* userdata);
void qemu_plugin_register_vcpu_insn_exec_inline(struct qemu_plugin_insn* insn, enum qemu_plugin_op op, void* ptr,
                                                uint64_t imm);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
struct qemu_plugin_insn* qemu_plugin_tb_get_insn(const struct qemu_plugin_tb* tb, size_t idx);
uint64_t qemu_plugin_insn_vaddr(const struct qemu_plugin_insn* insn);
const char* qemu_plugin_insn_symbol(const struct qemu_plugin_insn* insn);
bool qemu_plugin_bool_parse(const char* name, const char* val, bool* ret);

QEMU_PLUGIN_EXPORT extern int qemu_plugin_version;
QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc, char** argv);

/* ---- the plug-in ---- */

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

/* One guest instruction's counter (functions=on): its address, the name of
 * its function where QEMU knows it ("" where not), and how often it ran. */
struct Instruction {
    uint64_t address;
    const char* function; /* NULL: the slot is free */
    uint64_t executed;
};

/* Room for this many instructions of their own; any beyond share `executed`
 * and are listed as such. Counters handed to generated code never move, so
 * the table does not grow. */
#define TABLE_SIZE (1U << 18)

static uint64_t executed;         /* every instruction's without functions=on */
static bool byFunction;           /* functions=on */
static char* outPath;             /* out=FILE */
static struct Instruction* table; /* open addressing on the address (functions=on) */
static size_t tableUsed;

/* The counter of the instruction at `address`, made on its first
 * translation and the same when a block holding it is translated again;
 * NULL once the table is three quarters full. */
static uint64_t* counterOf(uint64_t address, const char* function)
{
    size_t slot = (size_t)((address * 0x9E3779B97F4A7C15ULL) >> 40) & (TABLE_SIZE - 1);
    while (table[slot].function != NULL) {
        if (table[slot].address == address) {
            return &table[slot].executed;
        }
        slot = (slot + 1) & (TABLE_SIZE - 1);
    }
    if (4 * (tableUsed + 1) > 3 * (size_t)TABLE_SIZE) {
        return NULL;
    }
    table[slot].address = address;
    table[slot].function = function != NULL ? function : "";
    ++tableUsed;
    return &table[slot].executed;
}

static void onTranslation(qemu_plugin_id_t id, struct qemu_plugin_tb* tb)
{
    (void)id;
    const size_t count = qemu_plugin_tb_n_insns(tb);
    for (size_t i = 0; i < count; ++i) {
        struct qemu_plugin_insn* const insn = qemu_plugin_tb_get_insn(tb, i);
        uint64_t* counter = &executed;
        if (byFunction) {
            uint64_t* const own = counterOf(qemu_plugin_insn_vaddr(insn), qemu_plugin_insn_symbol(insn));
            if (own != NULL) {
                counter = own;
            }
        }
        qemu_plugin_register_vcpu_insn_exec_inline(insn, QEMU_PLUGIN_INLINE_ADD_U64, counter, 1);
    }
}

/* A function's total for the listing: named code by its name, nameless code
 * by the 4 KiB page it lies in (`first` its lowest address counted). */
struct Function {
    const char* name;
    uint64_t first;
    uint64_t executed;
};

static int byNameThenAddress(const void* a, const void* b)
{
    const struct Instruction* const x = a;
    const struct Instruction* const y = b;
    const int names = strcmp(x->function, y->function);
    if (names != 0) {
        return names;
    }
    return x->address < y->address ? -1 : x->address > y->address;
}

static int byExecuted(const void* a, const void* b)
{
    const struct Function* const x = a;
    const struct Function* const y = b;
    if (x->executed != y->executed) {
        return x->executed < y->executed ? 1 : -1;
    }
    return x->first < y->first ? -1 : x->first > y->first;
}

static bool sameFunction(const struct Function* function, const struct Instruction* instruction)
{
    if (strcmp(function->name, instruction->function) != 0) {
        return false;
    }
    return function->name[0] != '\0' || (function->first >> 12) == (instruction->address >> 12);
}

static void writeFunctions(FILE* out)
{
    size_t used = 0;
    for (size_t i = 0; i < TABLE_SIZE; ++i) {
        if (table[i].function != NULL && table[i].executed != 0) {
            table[used++] = table[i];
        }
    }
    qsort(table, used, sizeof *table, byNameThenAddress);
    struct Function* const functions = calloc(used + 1, sizeof *functions);
    if (functions == NULL) {
        fprintf(out, "no memory for the listing of functions\n");
        return;
    }
    size_t n = 0;
    for (size_t i = 0; i < used; ++i) {
        if (n == 0 || !sameFunction(&functions[n - 1], &table[i])) {
            functions[n].name = table[i].function;
            functions[n].first = table[i].address;
            ++n;
        }
        functions[n - 1].executed += table[i].executed;
    }
    qsort(functions, n, sizeof *functions, byExecuted);
    for (size_t i = 0; i < n; ++i) {
        if (functions[i].name[0] != '\0') {
            fprintf(out, "%12llu %s\n", (unsigned long long)functions[i].executed, functions[i].name);
        } else {
            fprintf(out, "%12llu 0x%llx\n", (unsigned long long)functions[i].executed,
                    (unsigned long long)functions[i].first);
        }
    }
    if (executed != 0) {
        fprintf(out, "%12llu (beyond the table: not attributed)\n", (unsigned long long)executed);
    }
    free(functions);
}

static void onExit(qemu_plugin_id_t id, void* userdata)
{
    (void)id;
    (void)userdata;
    uint64_t total = executed;
    for (size_t i = 0; byFunction && i < TABLE_SIZE; ++i) {
        total += table[i].executed;
    }
    FILE* const out = outPath != NULL ? fopen(outPath, "w") : stderr;
    if (out == NULL) {
        fprintf(stderr, "instruction count: cannot open %s\n", outPath);
        return;
    }
    fprintf(out, "instructions %llu\n", (unsigned long long)total);
    if (byFunction) {
        writeFunctions(out);
    }
    if (out != stderr && fclose(out) != 0) {
        fprintf(stderr, "instruction count: cannot write %s\n", outPath);
    }
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc, char** argv)
{
    (void)info;
    for (int i = 0; i < argc; ++i) {
        const char* const arg = argv[i];
        const char* const equals = strchr(arg, '=');
        if (equals == NULL) {
            fprintf(stderr, "instruction count: argument without a value: %s\n", arg);
            return -1;
        }
        const size_t nameLength = (size_t)(equals - arg);
        if (nameLength == 3 && strncmp(arg, "out", 3) == 0) {
            /* QEMU frees the arguments after the installation. */
            const size_t length = strlen(equals + 1) + 1;
            outPath = malloc(length);
            if (outPath == NULL) {
                return -1;
            }
            memcpy(outPath, equals + 1, length);
        } else if (nameLength == 9 && strncmp(arg, "functions", 9) == 0) {
            if (!qemu_plugin_bool_parse("functions", equals + 1, &byFunction)) {
                fprintf(stderr, "instruction count: functions takes on or off: %s\n", arg);
                return -1;
            }
        } else {
            fprintf(stderr, "instruction count: unknown argument: %s (out=FILE, functions=on|off)\n", arg);
            return -1;
        }
    }
    if (byFunction) {
        table = calloc(TABLE_SIZE, sizeof *table);
        if (table == NULL) {
            fprintf(stderr, "instruction count: no memory for the counters of functions=on\n");
            return -1;
        }
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, onTranslation);
    qemu_plugin_register_atexit_cb(id, onExit, NULL);
    return 0;
}
