; Counter: computes the first eight Fibonacci numbers and their sum on the simulator, writes
; them into the program's log and ends the program.
;
; Run it without a window:  kvxasm -r examples/counter/main.asm
; (the simulator runs it when [INI] SIMULATE=YES is set in KVXASM.INI; the numbers go to
; main.LOG beside the source, and the program ends with status 0).

CHIP KVX8A01

FIB     = 20h                   ; eight numbers at 20h to 27h
SUM     = 28h                   ; their sum
LEFT    = 29h                   ; numbers still to add

reset:
        JMP     start           ; words 4 to 7 are kept free for the chip's test code
        ORG     8
interrupt:
        RETI                    ; no interrupt is enabled

start:
        MOV     A,#1
        B0MOV   FIB,A
        B0MOV   FIB+1,A
        B0MOV   A,FIB+0
        ADD     A,FIB+1
        B0MOV   FIB+2,A
        B0MOV   A,FIB+1
        ADD     A,FIB+2
        B0MOV   FIB+3,A
        B0MOV   A,FIB+2
        ADD     A,FIB+3
        B0MOV   FIB+4,A
        B0MOV   A,FIB+3
        ADD     A,FIB+4
        B0MOV   FIB+5,A
        B0MOV   A,FIB+4
        ADD     A,FIB+5
        B0MOV   FIB+6,A
        B0MOV   A,FIB+5
        ADD     A,FIB+6
        B0MOV   FIB+7,A
        MOV     A,#8            ; the sum, counted down over the eight numbers
        B0MOV   LEFT,A
        MOV     A,#0
        B0MOV   SUM,A
sum_loop:
        CALL    add_next
        DECMS   LEFT            ; skips the jump after the eighth number
        JMP     sum_loop
        .LOG    FIB, FIB+1, FIB+2, FIB+3, FIB+4, FIB+5, FIB+6, FIB+7
        .PRINTF ("\nsum of the first eight: %d\n", SUM)
        .DBG_CMD QUIT_ASM

; Adds FIB[LEFT - 1] to SUM, reading the number through the Y:Z pointer.
add_next:
        MOV     A,#0
        B0MOV   Y,A
        B0MOV   A,LEFT
        ADD     A,#FIB-1
        B0MOV   Z,A
        MOV     A,@YZ
        B0ADD   SUM,A
        RET
