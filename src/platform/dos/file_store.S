/* dos_file_store: ball.cfg's record stored under MS-DOS (int 21h), so that
   a failure never costs the previous file and a reset leaves the old record
   or the new one (dos_files.cpp says which way each case goes).

   Called from the compiled code with register arguments: EAX the name, EDX
   the bytes, ECX their count; answers a platform::file_status in AL. Any
   way out goes through `finish`, which takes the stack back to the entry's,
   so a helper fails by jumping there with the status in AL.

   Every failed call's reason is DOS's extended error (21h/59h): the codes
   the calls return differ between MS-DOS, FreeDOS and DOSBox, while the
   extended error names the cause, also after a critical error that int 24h
   failed. */
    .code16
    .text

/* The statuses, as platform.h numbers them. */
    .set OK, 0
    .set READ_ONLY, 1
    .set IS_DIRECTORY, 2
    .set WRITE_PROTECTED, 6
    .set DIRECTORY_FULL, 7
    .set DISK_FULL, 8
    .set IO_ERROR, 10
    .set LEFT_ASIDE, 11

    .set OLD_RECORD_SIZE, 16

    .globl dos_file_store
dos_file_store:
    pushal
    movw %sp, entry_sp
    movw %ax, name
    movw %dx, bytes
    movw %cx, count

    /* A CD-ROM drive (MSCDEX, 2Fh/150Bh, CX the drive from 0 for A:)
       reports no free space, and DOSBox answers a create there with "file
       not found": neither tells the user that the disc takes no writes.
       Looked at before the file's attributes: DOSBox marks every file on
       a disc read-only, which would tell the user to clear the flag. */
    movb $0x19, %ah           /* the current drive */
    int $0x21
    cbw                       /* drives up to Z: */
    xchgw %ax, %cx
    movw $0x150B, %ax
    xorw %bx, %bx
    int $0x2F
    cmpw $0xADAD, %bx
    jne 1f
    testw %ax, %ax
    movb $WRITE_PROTECTED, %al
    jnz finish
1:  movw name, %dx
    movw $0x4300, %ax         /* the attributes, in CX */
    call dos
    jnc 1f
    call if_absent            /* returns only where the name is free */
    xorw %cx, %cx
    jmp 2f
1:  incb existed
    movb $IS_DIRECTORY, %al
    testb $0x18, %cl          /* a directory or the volume label */
    jnz finish
    movb $READ_ONLY, %al
    testb $0x01, %cl
    jnz finish
    /* Hidden and system stay as the user set them on a file made new;
       archive, as DOS sets it on a write. */
2:  andb $0x06, %cl
    orb $0x20, %cl
    movw %cx, attributes

    cmpb $0, existed
    je create

    /* The file exists: where it holds at least the record's bytes, they go
       over its start. No new cluster, no new directory entry, and the one
       sector is written whole or not at all. A longer file is cut only
       once the new bytes read back, and any step that fails puts the old
       bytes back. */
    movw $0x3D02, %ax         /* open for reading and writing; DX the
                                 name still, from the attribute look */
    call dos
    jc fail
    movw %ax, handle
    cmpw $OLD_RECORD_SIZE, count
    ja shorter
    movb $0x3F, %ah
    movw count, %cx
    movw $old_record, %dx
    call file
    jc 6f
    cmpw count, %ax
    jne shorter
    call write_bytes
    jc 8f
    call seek_start
    movw count, %di
    call holds
    movb $IO_ERROR, %al
    jc 8f
    /* The read back has left the file at the record's end: a write of
       nothing cuts it there. */
    movb $0x40, %ah
    xorw %cx, %cx
    call file
    jc 7f
    call commit
    movb $OK, %al
    jmp close_and_finish
7:  call status_of
8:  pushw %ax
    movw $old_record, %dx
    call write_at_start
    popw %ax
    jmp close_and_finish
6:  call status_of
close_and_finish:
    call close
    jmp finish

    /* Shorter than the record: rewritten in place, a reset could leave
       part of the new record in the old length. It is replaced by a
       scratch file instead. */
shorter:
    call close

    /* A new file: where there was none, under its own name (nothing to
       lose, and no second directory entry needed); otherwise under the
       first free BALLxxxx.NEW name, made with "create new file" (5Bh),
       which fails rather than truncate. */
create:
    /* Free space for the bytes (21h/36h: AX FFFFh for no answer, BX free
       clusters): DOSBox lets a write onto a full disk image succeed, and
       even reads the bytes back. The record is smaller than a cluster. */
    movb $0x36, %ah
    xorb %dl, %dl             /* the current drive */
    int $0x21
    incw %ax
    jz 1f
    testw %bx, %bx
    movb $DISK_FULL, %al
    jz finish
1:  movw name, %dx
    cmpb $0, existed
    je 4f
3:  movw $scratch, %si
    call free_name
    movw $scratch, %dx
4:  movb $0x5B, %ah
    movw attributes, %cx
    call dos
    jnc 5f
    /* Taken between the look and the create (a network drive): the next
       look passes it over. */
    cmpw $0x50, %ax
    jne 6f
    cmpb $0, existed
    jne 3b
    /* A name just found free cannot be missing, nor can one handle be
       too many: DOSBox says the first and FreeDOS the second when the
       directory has no entry left (MS-DOS says access denied). */
6:  cmpw $0x02, %ax
    je 1f
    cmpw $0x04, %ax
    jne fail
1:  movb $DIRECTORY_FULL, %al
    jmp finish

    /* The bytes in, then read back by a fresh open: DOSBox answers create,
       write and close without an error on a full disk and leaves the file
       empty. From here on, any failure removes it again (finish). */
5:  movw %ax, handle
    movw %dx, made            /* kept by the create */
    call write_bytes
    jc close_and_finish
    call close
    jc 1f
    movw $0x3D00, %ax
    movw made, %dx
    call dos
    movw %ax, handle
    jnc 2f
1:  movb $IO_ERROR, %al
    jmp finish
2:
    movw count, %di
    incw %di                  /* and nothing after them */
    call holds
    movb $DISK_FULL, %al
    jc close_and_finish
    call close
    movb $OK, %al
    cmpb $0, existed
    je finish

    /* The old file aside to the first free BALLxxxx.OLD, the scratch file
       in its place, the old file deleted; a failure renames it back. A
       reset between the renames leaves the old record whole in
       BALLxxxx.OLD and the new one in BALLxxxx.NEW. */
    movw $aside, %si
    call free_name
    movb $0x56, %ah
    movw name, %dx
    movw $aside, %di
    call dos
    jc fail
    movb $0x56, %ah
    movw $scratch, %dx
    movw name, %di
    call dos
    jnc 2f
    call status_of
    pushw %ax
    /* Only a disk that fails between two calls refuses the way back as
       well; then both records stay where they are, as after a reset. */
    movb $0x56, %ah
    movw $aside, %dx
    movw name, %di
    call dos
    popw %ax
    jnc finish
    movb $LEFT_ASIDE, %al
    jmp finish
2:  movw $aside, %dx
    call remove
    movb $OK, %al
    jmp finish

fail:
    call status_of
/* A file this run made goes again where the store fails, except where the
   way back failed (LEFT_ASIDE): it then holds the only whole new record. */
finish:
    movw entry_sp, %sp
    testb %al, %al
    jz 1f
    cmpb $LEFT_ASIDE, %al
    je 1f
    movw made, %dx
    testw %dx, %dx
    jz 1f
    call remove
    /* The status goes back in AL: into the saved EAX, the first pushed. */
1:  movw %sp, %bx
    movb %al, 28(%bx)
    popal
    retl

/* int 21h; where it fails (carry), AX the extended error, carry still
   set. Function 59h destroys BX, CX, DX, SI, DI, BP, DS and ES: after a
   failure every caller takes its registers again from memory, but the
   store and the compiled code after it need DS and ES. */
dos:
    int $0x21
    jnc 1f
    pushw %ds
    pushw %es
    movw $0x5900, %ax
    xorw %bx, %bx
    int $0x21
    popw %es
    popw %ds
    stc
1:  ret

/* int 21h with BX the open file. */
file:
    movw handle, %bx
    jmp dos

/* AX is kept. */
close:
    pushw %ax
    movb $0x3E, %ah
    call file
    popw %ax
    ret

/* DX: the name. Its failure changes nothing. */
remove:
    pushw %ax
    movb $0x41, %ah
    call dos
    popw %ax
    ret

seek_start:
    xorw %dx, %dx
    movw $0x4200, %ax
    xorw %cx, %cx
    jmp file

/* The count's bytes from DX over the file's start, committed to the disk
   (21h/68h, DOS 3.3 and later; earlier ones answer "invalid function" and
   write at the close). Carry and AL the status where it fails. A write
   onto a write-protected floppy lands in DOS's buffers and fails only at
   the commit: FreeDOS then drops the buffer, the bytes read back as the
   disk's, and only the commit's own error names the cause. */
write_bytes:
    movw bytes, %dx
write_at_start:
    pushw %dx
    call seek_start
    popw %dx
    movb $0x40, %ah
    movw count, %cx
    call file
    jc status_of
    cmpw count, %ax
    movb $DISK_FULL, %al      /* DOS's word for a write cut short */
    stc
    jne 1f
commit:
    movb $0x68, %ah
    call file
    jnc 1f
    cmpw $0x01, %ax
    jne status_of
    clc
1:  ret

/* Whether the open file holds the bytes from its place on, and where DI,
   the bytes to read, is past them, nothing more: DI bytes read in one go
   into room below the stack (which finish takes back), the count's bytes
   read and compared. Carry where it does not. */
holds:
    popw %bx
    subw %di, %sp
    movw %sp, %dx
    pushw %bx
    movb $0x3F, %ah
    movw %di, %cx
    call file
    jc 8f
    movw %dx, %di             /* kept by the read */
    cmpw count, %ax
    jne 8f
    xchgw %ax, %cx
    movw bytes, %si
    repe cmpsb
    je 9f
8:  stc
9:  ret

/* AX the failure of a look at a name: where it says "not there" (file or
   path not found), returns; otherwise ends the store with its reason. */
if_absent:
    cmpw $0x02, %ax
    je 1f
    cmpw $0x03, %ax
    jne fail
1:  ret

/* SI: the first free name from there on, counting its four digits up in
   hex. Names that stand for anything at all (files, directories, volume
   labels) are passed over. A look that fails for any reason but "not
   there" ends the store with that reason: a failing disk is not a full
   directory. */
free_name:
    movw $0x4300, %ax
    movw %si, %dx
    call dos
    jc if_absent
    movw $7, %bx
1:  cmpb $'F', (%bx,%si)
    jne 2f
    movb $'0', (%bx,%si)
    decw %bx
    cmpw $4, %bx
    jae 1b
    movb $DIRECTORY_FULL, %al /* all 65536 taken */
    jmp finish
2:  cmpb $'9', (%bx,%si)
    jne 3f
    movb $'A' - 1, (%bx,%si)
3:  incb (%bx,%si)
    jmp free_name

/* AX an extended error; AL the status that names it, carry set, so that
   a helper that fails can answer through it. SI is no caller's. */
status_of:
    movb %al, %bl
    movw $reasons, %si
1:  lodsw
    cmpb %bl, %al
    je 2f
    testb %al, %al
    jnz 1b
2:  movb %ah, %al
    stc
    ret

    .section .rodata
/* Extended error, status; the last pair stands for every other error. */
reasons:
    .byte 0x05, 5             /* access denied: also MS-DOS's full root directory */
    .byte 0x20, 5             /* sharing violation */
    .byte 0x21, 5             /* lock violation */
    .byte 0x12, DIRECTORY_FULL /* no more directory entries */
    .byte 0x13, WRITE_PROTECTED
    .byte 0x27, DISK_FULL     /* insufficient disk space */
    .byte 0, IO_ERROR

    .data
/* The names start at BALL0000; the one run counts them up from there. */
scratch:
    .asciz "BALL0000.NEW"
/* The reason given when the disk fails between the renames and the old
   file cannot take its name back. It ends in the aside name itself, which
   the renames use, so it names the file as it stands. */
    .globl dos_left_aside_text
dos_left_aside_text:
    .ascii "the old file is now "
aside:
    .asciz "BALL0000.OLD"

    .bss
entry_sp:   .skip 2
name:       .skip 2
bytes:      .skip 2
count:      .skip 2
handle:     .skip 2
attributes: .skip 2
made:       .skip 2
existed:    .skip 1
old_record: .skip OLD_RECORD_SIZE

    .section .note.GNU-stack, "", @progbits
