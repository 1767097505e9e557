#pragma once

#include <cerrno>
#include <cstddef>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

// Makes the calling process (and what it executes) refuse itself real-time scheduling, as a
// system that grants none does (a container's control group, a kernel without a budget for
// it): asking for SCHED_FIFO or SCHED_RR fails with EPERM, a lower nice value is left to the
// capability and the limits. A process run as root, which may have both, so takes the path
// of a desktop whose user may have a raised nice value but no real time. For a child between
// fork and exec: system calls only. False where it cannot be done here (another processor
// family, an older kernel): the caller skips.
inline bool RefuseRealTime()
{
#if defined(__x86_64__)
    constexpr unsigned arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned arch = AUDIT_ARCH_AARCH64;
#else
    constexpr unsigned arch = 0;
#endif
    if (arch == 0 || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__)
        return false;
    // The policy is the second argument; its low word is first in memory.
    constexpr unsigned policyWord = offsetof(seccomp_data, args) + sizeof(__u64);
    constexpr unsigned refuse = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        // sched_setattr takes its policy in a structure: refused whatever it asks.
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_sched_setattr, 6, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_sched_setscheduler, 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, policyWord),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, ~unsigned(SCHED_RESET_ON_FORK)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SCHED_FIFO, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SCHED_RR, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, refuse),
    };
    const sock_fprog program{static_cast<unsigned short>(sizeof(filter) / sizeof(filter[0])), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}
