/* SETUP.COM as shipped: unpack.S with the packed program behind it, one
   flat image at offset 0x100. The stream comes as a raw file (ld -b binary,
   whose one section is .data); link_setup_com.sh gives it, with
   __unpacked_end (where the unpacked program's file ends) and
   __program_floor (its own __stack_floor, see dos.ld). The same layout is
   what packer/com_packer.h's fits_in_segment checks before anything is
   linked. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)
SECTIONS
{
    . = 0x100;
    .text : {
        *(.text.start)
        __stream = .;
        *(.data)
    }
    __file_end = .;
    __file_size = __file_end - 0x100;
    /* The unpacker and the stream move above everything the unpacking
       writes, so that no byte is overwritten before it is read. */
    __copy_to = ALIGN(MAX(__file_end, __unpacked_end), 2);
    __stream_copy = __copy_to + (__stream - 0x100);
    /* A relative jump in the copy to the unpacked program's start. */
    __start_from_copy = 0x100 - (__copy_to - 0x100);
    /* What must be the program's: the moved copy with the stack below SP
       on top of it (the unpacker's calls, the BIOS and DOS), and what the
       unpacked program needs for itself. */
    __unpack_floor = MAX(__copy_to + __file_size + 0x400, __program_floor);
    __unpack_paragraphs = (__unpack_floor + 15) / 16;
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
